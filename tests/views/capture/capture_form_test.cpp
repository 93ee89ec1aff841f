/*
 * Compares the rendered capture form with the complete expected page. Bracketed markers such as
 * [form1] stand for the fixed pieces of the page, with the variable text between them, so a piece
 * that is missing, repeated or out of order fails the comparison. Field and Page assemble the
 * expected text, leaving each test to spell out only its values, errors and placeholders.
 */
#include "views/capture/capture_form.h"

#include <gtest/gtest.h>

#include "tests/views/marker_literals.h"

namespace views {
namespace {

using CaptureFormTest = testing::MarkerLiteralsTest;

// The marker text of one field as Input writes it.
std::string Field(const std::string& name, const std::string& value, const std::string& error,
                  const std::string& placeholder) {
  // The name is written twice, after the first and the second marker, before the value and the
  // placeholder.
  std::string field = "[input1]" + name + "[input2]" + name + "[input3]" + value + "[input4]" +
                      placeholder + "[input5]";
  // The error markers appear only with a message, so a field without an error must not leave an
  // empty error element behind.
  if (!error.empty()) field += "[input6]" + error + "[input7]";
  return field;
}

std::string Page(const std::string& body) {
  return "[base1][nav1][nav2][nav6][base2]" + body + "[base3][base4][base5]";
}

TEST_F(CaptureFormTest, TheEmptyFormHasFourFieldsWithoutErrors) {
  // With no values and no errors the placeholders are still present, including "Never" for
  // end_after_maps.
  EXPECT_EQ(Rendered(CaptureForm({}, {})),
            Page("[form1]" + Field("name", "", "", "Name for the capture") + "[form2]" +
                 Field("host", "", "", "Host-Address of the capture") + "[form3]" +
                 Field("port", "", "", "Port for the capture") + "[form4]" +
                 Field("end_after_maps", "", "", "Never") + "[form5]"));
}

TEST_F(CaptureFormTest, ShowsTheValuesInNameHostPortOrderWithTheirErrors) {
  const std::string name_error = "Name needs to be between 5 and 50 characters long";
  // The values go in as host, port, name but are shown as name, host, port. Three distinct values
  // make any mix-up visible, and the error must appear under the name alone.
  EXPECT_EQ(Rendered(CaptureForm({"1.2.3.4", "28960", "abc"}, {{"name", name_error}})),
            Page("[form1]" + Field("name", "abc", name_error, "Name for the capture") + "[form2]" +
                 Field("host", "1.2.3.4", "", "Host-Address of the capture") + "[form3]" +
                 Field("port", "28960", "", "Port for the capture") + "[form4]" +
                 Field("end_after_maps", "", "", "Never") + "[form5]"));
}

TEST_F(CaptureFormTest, AProbeErrorShowsUnderHostAndPort) {
  const std::string probe = "could not connect to server: refused";
  // One message is given under two keys and must show at both fields. The quotes in the name are
  // expected as &#34;, since raw ones could end the attribute they are written into.
  EXPECT_EQ(Rendered(CaptureForm({"h", "1", "\"quoted\""}, {{"host", probe}, {"port", probe}})),
            Page("[form1]" + Field("name", "&#34;quoted&#34;", "", "Name for the capture") +
                 "[form2]" + Field("host", "h", probe, "Host-Address of the capture") + "[form3]" +
                 Field("port", "1", probe, "Port for the capture") + "[form4]" +
                 Field("end_after_maps", "", "", "Never") + "[form5]"));
}

}  // namespace
}  // namespace views
