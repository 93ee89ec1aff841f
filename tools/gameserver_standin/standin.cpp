// The stand-in game server; filled in with its match and status reply.
