// Sharing a capture's page. The capture form remembers, for this tab only
// (sessionStorage), the name it sends; the list it lands on after the
// redirect marks that capture's card "New", moves the focus to it and gives
// it a "Copy link" button. Every capture's page has one in its header.
// "Copy link" writes the page's address to the clipboard and says "Link
// copied"; where the browser refuses the clipboard, the address is shown
// selected instead, for the user to copy.
//
// Loaded on every page by the layout; a page without script offers none of it.
"use strict";

(() => {
  const CREATED_KEY = "scorekeeper.created";
  // Longer than the form's check of the game server and the redirect take;
  // a remembered name older than this belongs to an abandoned attempt.
  const CREATED_WITHIN_MS = 60_000;
  const STATUS_SHOWN_MS = 5000;

  function element(name, attributes = {}, text = "") {
    const node = document.createElement(name);
    for (const [key, value] of Object.entries(attributes)) node.setAttribute(key, value);
    node.textContent = text;
    return node;
  }

  // The name the form sent on the way here, read once: any page after this
  // one no longer comes from that form.
  function takeCreatedName() {
    let remembered = null;
    try {
      remembered = JSON.parse(sessionStorage.getItem(CREATED_KEY) ?? "null");
      sessionStorage.removeItem(CREATED_KEY);
    } catch {
      return null; // storage refused or garbled: nothing is marked
    }
    const fresh = remembered && Date.now() - Number(remembered.at) < CREATED_WITHIN_MS;
    return fresh && typeof remembered.name === "string" ? remembered.name.trim() : null;
  }

  function rememberCreatedName(name) {
    try {
      sessionStorage.setItem(CREATED_KEY, JSON.stringify({ name, at: Date.now() }));
    } catch {
      // Without storage the new card is simply not marked.
    }
  }

  // A "Copy link" button for `url`, named after the capture, with its status
  // line (announced once per copy) and the address field of the fallback.
  function shareControls(url, captureName) {
    const box = element("div", { class: "share" });
    const button = element(
      "button",
      { type: "button", class: "button button-quiet share-copy", "aria-label": `Copy link to ${captureName}` },
      "Copy link",
    );
    const address = element("input", {
      type: "text",
      class: "share-url",
      readonly: "",
      value: url,
      "aria-label": `Link to ${captureName}`,
    });
    address.hidden = true;
    const status = element("p", { class: "share-status", role: "status" });
    let clearing = 0;
    function say(text) {
      clearTimeout(clearing);
      status.textContent = text;
      clearing = setTimeout(() => (status.textContent = ""), STATUS_SHOWN_MS);
    }
    button.addEventListener("click", async () => {
      status.textContent = ""; // a second copy is announced again
      try {
        await navigator.clipboard.writeText(url);
        address.hidden = true;
        say("Link copied");
      } catch {
        address.hidden = false;
        address.focus();
        address.select();
        say("Copy the selected link");
      }
    });
    box.append(button, address, status);
    return box;
  }

  function markNewCard(name) {
    const link = [...document.querySelectorAll("main > .card .card-link")].find(
      (candidate) => candidate.textContent.trim() === name,
    );
    if (!link) return;
    const card = link.closest(".card");
    card.classList.add("is-new");
    // Beside Copy link rather than in the title, which other scripts read
    // as the capture's name.
    const mark = element("span", { class: "new-mark", id: "new-capture-mark" }, "New");
    link.setAttribute("aria-describedby", mark.id);
    const controls = shareControls(link.href, name);
    controls.prepend(mark);
    card.querySelector(".card-body").append(controls);
    link.focus();
  }

  const form = document.querySelector('form[action="/new/capture"]');
  const created = takeCreatedName();
  if (form) {
    form.addEventListener("submit", () => rememberCreatedName(form.elements.namedItem("name").value));
  } else if (created && window.location.pathname === "/") {
    markNewCard(created);
  }

  const header = document.querySelector(".page-header");
  if (/^\/captures\/[^/]+\/?$/.test(window.location.pathname) && header) {
    const url = `${window.location.origin}${window.location.pathname}`;
    header.append(shareControls(url, header.querySelector("h1")?.textContent.trim() ?? "this capture"));
  }
})();
