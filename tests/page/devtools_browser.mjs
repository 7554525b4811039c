// Headless Chromium driven over its DevTools pipe (file descriptors 3 and 4),
// with a profile of its own in a temporary folder that goes when it closes.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { browserEnvironment } from "./browser_home.mjs";
import { serveExport } from "./serve_export.mjs";

// One browser with a DevTools session on its first page.
export async function openBrowser(chromium, profilePrefix) {
  const profile = mkdtempSync(join(tmpdir(), profilePrefix));
  const child = spawn(
    chromium,
    [
      "--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
      "--disable-component-update", "--no-first-run", `--user-data-dir=${profile}`,
      "--hide-scrollbars", "--remote-debugging-pipe", "about:blank",
    ],
    { stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"], env: browserEnvironment(profile) },
  );
  const toBrowser = child.stdio[3];
  const fromBrowser = child.stdio[4];
  const waiting = new Map();
  let nextId = 1;
  let buffered = "";
  fromBrowser.on("data", (chunk) => {
    buffered += chunk.toString("utf8");
    let end;
    while ((end = buffered.indexOf("\0")) >= 0) {
      const message = JSON.parse(buffered.slice(0, end));
      buffered = buffered.slice(end + 1);
      const pending = waiting.get(message.id);
      if (!pending) continue;
      waiting.delete(message.id);
      if (message.error) pending.reject(new Error(`${pending.method}: ${message.error.message}`));
      else pending.resolve(message.result);
    }
  });
  const send = (method, params = {}, sessionId) =>
    new Promise((resolve, reject) => {
      const id = nextId++;
      waiting.set(id, { resolve, reject, method });
      toBrowser.write(`${JSON.stringify({ id, method, params, ...(sessionId ? { sessionId } : {}) })}\0`);
    });
  const { targetInfos } = await send("Target.getTargets");
  const page = targetInfos.find((target) => target.type === "page");
  const { sessionId } = await send("Target.attachToTarget", { targetId: page.targetId, flatten: true });
  const exited = new Promise((resolve) => child.once("exit", resolve));
  // A graceful close lets the helper processes end before the profile goes.
  const close = async () => {
    const forced = setTimeout(() => child.kill(), 10_000);
    send("Browser.close").catch(() => child.kill());
    await exited;
    clearTimeout(forced);
    rmSync(profile, { recursive: true, force: true, maxRetries: 5 });
  };
  // At a hang: no waiting for a browser that may not answer.
  const kill = () => {
    child.kill("SIGKILL");
    rmSync(profile, { recursive: true, force: true });
  };
  return { call: (method, params) => send(method, params, sessionId), close, kill };
}

// Serves the export, opens a browser and walks through the page, which adds
// what it finds wrong to `failures`. A walk that fails, stops or hangs ends
// the process with status 1.
export async function walkThePage({ exportDir, chromium, profilePrefix, what, limitMs }, walk) {
  const server = await serveExport(exportDir);
  const url = `http://127.0.0.1:${server.address().port}/index.html`;
  const browser = await openBrowser(chromium, profilePrefix);
  const failures = [];
  const deadline = setTimeout(() => {
    console.error(`${what} did not finish in time`);
    browser.kill();
    process.exit(1);
  }, limitMs);
  try {
    await walk(browser, url, failures);
  } catch (error) {
    failures.push(`the walk through the page stopped: ${error.stack ?? error}`);
  } finally {
    clearTimeout(deadline);
    await browser.close();
    server.close();
  }
  if (failures.length) {
    for (const failure of failures) console.error(failure);
    process.exit(1);
  }
}

export async function saveScreenshot(session, path) {
  const { data } = await session.call("Page.captureScreenshot", { format: "png" });
  writeFileSync(path, Buffer.from(data, "base64"));
  console.log(`screenshot: ${path}`);
}

export async function evaluate(session, expression) {
  const { result, exceptionDetails } = await session.call("Runtime.evaluate", {
    expression,
    returnByValue: true,
    awaitPromise: true,
  });
  if (exceptionDetails) throw new Error(`${expression}: ${exceptionDetails.exception?.description ?? exceptionDetails.text}`);
  return result.value;
}

// Waits for an expression to be true; the limit only ends a hang. While a
// document is replaced the expression may throw: that counts as not yet.
export async function waitFor(session, expression, what, limitMs = 20_000) {
  const until = Date.now() + limitMs;
  let lastError = "";
  while (Date.now() < until) {
    try {
      if (await evaluate(session, expression)) return;
    } catch (error) {
      lastError = ` (last: ${error.message})`;
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`timed out waiting for ${what}${lastError}`);
}
