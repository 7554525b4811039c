#!/usr/bin/env node
// Opens the exported page in headless Chromium with no native side, goes to
// the settings page through the title bar's button as a person would, checks
// what it shows and writes a light and a dark screenshot beside the build.
//
//   node tests/page/settings_preview.mjs <export folder> <screenshot folder> <chromium>

import { join } from "node:path";
import { evaluate, saveScreenshot, waitFor, walkThePage } from "./devtools_browser.mjs";

const [exportDir, shotDir, chromium] = process.argv.slice(2);
if (!exportDir || !shotDir || !chromium) {
  console.error("usage: settings_preview.mjs <export folder> <screenshot folder> <chromium>");
  process.exit(2);
}

const EXPECTED = [
  "Providers", "Launch at login", "Menu bar item", "Appearance", "Anonymous usage data",
  "Updates are available in the installed app only.", "Update channel", "Stable",
];

const walk = { exportDir, chromium, profilePrefix: "pelso-settings-", what: "the settings preview", limitMs: 120_000 };
await walkThePage(walk, async (browser, url, failures) => {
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
    await saveScreenshot(browser, join(shotDir, `page-settings-${dark ? "dark" : "light"}.png`));
  }
});
console.log("the browser preview shows the settings page in the light and the dark theme");
