// @actions/workflow-parser imports its JSON schemas without an import attribute, as bundlers
// allow and Node does not; this loader hook gives each JSON module the attribute Node asks for.
// Registered with `node --import ./json_modules.mjs`.
import {register} from "node:module";
import {isMainThread} from "node:worker_threads";

// Loaded by --import on the main thread, it registers itself; Node then loads it again on the
// thread that runs loader hooks, where it only provides them.
if (isMainThread) register(import.meta.url);

export async function load(url, context, nextLoad) {
  if (!url.endsWith(".json")) return nextLoad(url, context);
  // Node 20.10 and later name them import attributes; earlier ones, import assertions.
  const name = "importAttributes" in context ? "importAttributes" : "importAssertions";
  return nextLoad(url, {...context, [name]: {type: "json"}});
}
