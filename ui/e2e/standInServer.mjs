// A development aid, never part of a release: plays the maker's server on this machine, so that
// an app built against it (scripts/stand-in) reaches every screen without an account. A known
// user signs in with a fixed code; its tools install from packages made here.
//
//   node ui/e2e/standInServer.mjs [--port 8731] [--bundle-prefix studio.ostrel.]
//
// The port 0 picks a free one. The first line written is the server's origin.
import { parseArgs } from "node:util";
import { standInState } from "./fixtures.mjs";
import { packagesOf } from "./packages.mjs";
import { startApiServer } from "./servers.mjs";

const { values } = parseArgs({
  options: {
    port: { type: "string", default: "8731" },
    "bundle-prefix": { type: "string", default: "studio.ostrel." },
  },
});
const state = standInState();
state.packageFor = packagesOf(state, values["bundle-prefix"]);
try {
  const api = await startApiServer(state, Number(values.port));
  console.log(api.origin);
  console.log(
    `Stand-in server (a development aid) on ${api.origin}: sign in with ${state.user.email} ` +
      `and the code ${state.otp}.`,
  );
} catch (e) {
  console.error(`stand-in server: cannot listen on 127.0.0.1:${values.port}: ${e.message}`);
  process.exit(1);
}
