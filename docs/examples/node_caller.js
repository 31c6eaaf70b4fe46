// Starts pemberix-locate as an Electron application's main process (or any Node.js program)
// would, on Linux, macOS or Windows: with child_process.execFile, no shell, and a bound of the
// application's own on the wait, past which execFile kills the tool. Prints what the
// application would tell the person.
//
// Usage: node node_caller.js [TOOL [LIMIT [BOUND]]]
//   TOOL   the tool's full path (the Debian package's, unless given; in Electron on macOS and
//          Windows, path.join(path.dirname(process.execPath), "pemberix-locate"), with ".exe"
//          on Windows)
//   LIMIT  the tool's --timeout, in seconds (30 unless given)
//   BOUND  how long to wait for it, in seconds (twice LIMIT and 5 more, unless given)
"use strict";

const { execFile } = require("node:child_process");

const REFUSED = 1;
const FAILED = 2;
const TIMED_OUT = 3;

// Resolves to a position ({ latitude, longitude, accuracy }) or the code 1, 2 or 3; never rejects.
function locate(tool, limit, bound) {
  return new Promise((resolve) => {
    const options = {
      timeout: bound * 1000,
      killSignal: "SIGKILL",
      // On Windows, no console window for the tool.
      windowsHide: true,
    };
    // Standard input and error are pipes that the tool neither reads nor writes.
    execFile(tool, ["--timeout", String(limit)], options, (error, stdout) => {
      // Not started (error.code names why, such as "ENOENT"), or killed at the bound.
      if (error && (error.killed || typeof error.code === "string")) {
        resolve(FAILED);
        return;
      }
      // Any other error is the exit status, which carries nothing: a whole line stands.
      resolve(readOutcome(stdout));
    });
  });
}

// The number under `key` in `line`, when it is one within low…high; else undefined.
function number(line, key, low, high) {
  const value = line[key];
  return Number.isFinite(value) && value >= low && value <= high ? value : undefined;
}

// The first line of `output`. Anything but one whole line of one of the two shapes is code 2:
// no line feed (the tool crashed or was killed), no JSON, a key missing or added, another code,
// a number out of its range.
function readOutcome(output) {
  const end = output.indexOf("\n");
  if (end < 0) return FAILED;
  let line;
  try {
    line = JSON.parse(output.slice(0, end));
  } catch {
    return FAILED;
  }
  if (line === null || typeof line !== "object" || Array.isArray(line)) return FAILED;
  const keys = Object.keys(line);
  if (keys.length === 1 && keys[0] === "code") {
    return [REFUSED, FAILED, TIMED_OUT].includes(line.code) ? line.code : FAILED;
  }
  const position = {
    latitude: number(line, "latitude", -90, 90),
    longitude: number(line, "longitude", -180, 180),
    accuracy: number(line, "accuracy", 0, Infinity),
  };
  if (keys.length !== 3 || Object.values(position).includes(undefined)) return FAILED;
  return position;
}

// What the application tells the person (its settings pages are in docs/integrating.md).
function tell(outcome) {
  if (typeof outcome === "object") {
    const { latitude, longitude, accuracy } = outcome;
    return `Location sent to the bot: ${latitude.toFixed(5)}, ${longitude.toFixed(5)} ` +
      `(within ${accuracy.toFixed(0)} m)`;
  }
  if (outcome === REFUSED) {
    return "Location is off, or not allowed for Pemberix: switch it on in the system's " +
      "location settings.";
  }
  if (outcome === TIMED_OUT) {
    return "No location was found in time. If the system asked you about location, answer " +
      "it, then try again.";
  }
  return "Your location could not be read this time. Please try again later.";
}

async function main() {
  const [tool = "/usr/libexec/pemberix/pemberix-locate", limitText = "30", boundText] =
    process.argv.slice(2);
  const limit = Number(limitText);
  const bound = boundText === undefined ? 2 * limit + 5 : Number(boundText);
  console.log(tell(await locate(tool, limit, bound)));
}

main();
