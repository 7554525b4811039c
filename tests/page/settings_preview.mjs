#!/usr/bin/env node
// Opens the exported page in headless Chromium with no native side, goes to
// the settings page through the title bar's button as a person would, checks
// what it shows and writes a light and a dark screenshot beside the build.
// Chromium is driven over its DevTools pipe (file descriptors 3 and 4).
//
//   node tests/page/settings_preview.mjs <export folder> <screenshot folder> <chromium>

import { spawn } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { browserEnvironment } from "./browser_home.mjs";
import { serveExport } from "./serve_export.mjs";

const [exportDir, shotDir, chromium] = process.argv.slice(2);
if (!exportDir || !shotDir || !chromium) {
  console.error("usage: settings_preview.mjs <export folder> <screenshot folder> <chromium>");
  process.exit(2);
}

const EXPECTED = [
  "Providers", "Launch at login", "Menu bar item", "Appearance", "Anonymous usage data",
  "Updates are available in the installed app only.", "Update channel", "Stable",
];

// One browser with a DevTools session on its first page.
async function openBrowser() {
  const profile = mkdtempSync(join(tmpdir(), "pelso-settings-"));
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
  return { call: (method, params) => send(method, params, sessionId), close };
}

async function evaluate(session, expression) {
  const { result, exceptionDetails } = await session.call("Runtime.evaluate", { expression, returnByValue: true });
  if (exceptionDetails) throw new Error(`${expression}: ${exceptionDetails.text}`);
  return result.value;
}

async function waitFor(session, expression, what) {
  for (let tries = 0; tries < 200; tries++) {
    if (await evaluate(session, expression)) return;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`timed out waiting for ${what}`);
}

const server = await serveExport(exportDir);
const url = `http://127.0.0.1:${server.address().port}/index.html`;
const failures = [];
const browser = await openBrowser();
const deadline = setTimeout(() => {
  console.error("the settings preview did not finish in time");
  process.exit(1);
}, 120_000);
try {
  for (const dark of [false, true]) {
    const theme = dark ? "theme-dark" : "theme-light";
    // Tall enough for the whole page: the shell scrolls inside the window.
    await browser.call("Emulation.setDeviceMetricsOverride", { width: 1120, height: 1180, deviceScaleFactor: 1, mobile: false });
    await browser.call("Emulation.setEmulatedMedia", {
      features: [{ name: "prefers-color-scheme", value: dark ? "dark" : "light" }],
    });
    await browser.call("Page.navigate", { url });
    const settingsButton = `document.querySelector('header button[aria-label="Settings"]')`;
    await waitFor(browser, `!!${settingsButton}`, "the title bar's settings button");
    await evaluate(browser, `${settingsButton}.click()`);
    await waitFor(browser, `document.body.innerText.includes("Launch at login")`, "the settings page");
    // The launch-at-login switch is enabled once its first answer arrived.
    await waitFor(browser, `!document.querySelector('[aria-label="Enable launch at login"][data-disabled]')`, "launch at login");
    const text = await evaluate(browser, "document.body.innerText");
    for (const expected of EXPECTED) {
      if (!text.includes(expected)) failures.push(`${theme}: the settings page lacks "${expected}"`);
    }
    const applied = await evaluate(browser, `document.documentElement.getAttribute("data-pelso-theme")`);
    if (applied !== theme) failures.push(`${theme}: the page applied ${applied}`);
    const { data } = await browser.call("Page.captureScreenshot", { format: "png" });
    const shot = join(shotDir, `page-settings-${dark ? "dark" : "light"}.png`);
    writeFileSync(shot, Buffer.from(data, "base64"));
    console.log(`screenshot: ${shot}`);
  }
} finally {
  clearTimeout(deadline);
  await browser.close();
  server.close();
}
if (failures.length) {
  for (const failure of failures) console.error(failure);
  process.exit(1);
}
console.log("the browser preview shows the settings page in the light and the dark theme");
