#!/usr/bin/env node
// Opens the exported page in headless Chromium with no native side and checks
// that it shows the preview dashboard; writes a light and a dark screenshot
// beside the build so a person can look at them.
//
//   node tests/page/browser_preview.mjs <export folder> <screenshot folder> <chromium>

import { execFile } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join, normalize } from "node:path";

const [exportDir, shotDir, chromium] = process.argv.slice(2);
if (!exportDir || !shotDir || !chromium) {
  console.error("usage: browser_preview.mjs <export folder> <screenshot folder> <chromium>");
  process.exit(2);
}

const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".svg": "image/svg+xml", ".png": "image/png", ".txt": "text/plain" };

// Serves the export on the loopback interface as the app's scheme does:
// a path that names nothing gets the main page.
function serve() {
  const server = createServer((request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, "http://x").pathname)).replace(/^(\.\.[/\\])+/, "");
    let file = join(exportDir, path);
    try {
      if (!statSync(file).isFile()) throw new Error("not a file");
    } catch {
      file = join(exportDir, "index.html");
    }
    response.writeHead(200, { "content-type": TYPES[extname(file)] ?? "application/octet-stream" });
    response.end(readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

function run(args) {
  return new Promise((resolve, reject) => {
    execFile(chromium, args, { timeout: 90_000, maxBuffer: 32 * 1024 * 1024 }, (error, stdout) =>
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
    ]);
  } finally {
    rmSync(profile, { recursive: true, force: true });
  }
}

const server = await serve();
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
