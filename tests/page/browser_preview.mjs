#!/usr/bin/env node
// Opens the exported page in headless Chromium with no native side and checks
// that it shows the preview dashboard; writes a light and a dark screenshot
// beside the build so a person can look at them.
//
//   node tests/page/browser_preview.mjs <export folder> <screenshot folder> <chromium>

import { execFile } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { browserEnvironment } from "./browser_home.mjs";
import { serveExport } from "./serve_export.mjs";

const [exportDir, shotDir, chromium] = process.argv.slice(2);
if (!exportDir || !shotDir || !chromium) {
  console.error("usage: browser_preview.mjs <export folder> <screenshot folder> <chromium>");
  process.exit(2);
}

function run(args, profile) {
  return new Promise((resolve, reject) => {
    const options = { timeout: 90_000, maxBuffer: 32 * 1024 * 1024, env: browserEnvironment(profile) };
    execFile(chromium, args, options, (error, stdout) =>
      error ? reject(error) : resolve(stdout),
    );
  });
}

async function chromiumAt(url, dark, extra) {
  const profile = mkdtempSync(join(tmpdir(), "pelso-preview-"));
  try {
    return await run([
      "--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
      "--disable-component-update", "--no-first-run", `--user-data-dir=${profile}`,
      "--window-size=1120,760", "--virtual-time-budget=5000", "--hide-scrollbars",
      ...(dark ? ["--force-dark-mode"] : []), ...extra, url,
    ], profile);
  } finally {
    rmSync(profile, { recursive: true, force: true });
  }
}

const server = await serveExport(exportDir);
const url = `http://127.0.0.1:${server.address().port}/index.html`;
const failures = [];
try {
  for (const dark of [false, true]) {
    const dom = await chromiumAt(url, dark, ["--dump-dom"]);
    const theme = dark ? "theme-dark" : "theme-light";
    for (const text of ["Claude Code", "Codex", "GitHub Copilot", "Session (5h)", "Codex reset watch", "1 reset available"]) {
      if (!dom.includes(text)) failures.push(`${theme}: the preview dashboard lacks "${text}"`);
    }
    if (!dom.includes(`data-pelso-theme="${theme}"`)) failures.push(`${theme}: the page did not apply ${theme}`);
    const shot = join(shotDir, `page-preview-${dark ? "dark" : "light"}.png`);
    await chromiumAt(url, dark, [`--screenshot=${shot}`]);
    console.log(`screenshot: ${shot}`);
  }
} finally {
  server.close();
}
if (failures.length) {
  for (const failure of failures) console.error(failure);
  process.exit(1);
}
console.log("the browser preview shows the dashboard in the light and the dark theme");
