#!/usr/bin/env node
// Opens the exported page in headless Chromium with no native side, in every
// language, at the main window's default and smallest size (and the popover
// at its own width), walks the dashboard, its menu and dialogs, the settings
// page, a provider's page with its sign-in dialog and the popover, and checks
// that no button, badge, label or other text draws its content wider than its
// own box or sticks out of the box that holds it. Leaves screenshots of the
// About group in French and of the quota bars dialog, light and dark, beside
// the build. A shard k/n walks every n-th language from the k-th, so that
// n browsers share the languages; shard 0 also leaves the screenshots.
//
//   node tests/page/texts_fit.mjs <export folder> <screenshot folder> <chromium> [k/n]

import { readdirSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { evaluate, saveScreenshot, waitFor, walkThePage } from "./devtools_browser.mjs";

const [exportDir, shotDir, chromium, shardArgument = "0/1"] = process.argv.slice(2);
const shardMatch = /^(\d+)\/([1-9]\d*)$/.exec(shardArgument);
if (!exportDir || !shotDir || !chromium || !shardMatch || Number(shardMatch[1]) >= Number(shardMatch[2])) {
  console.error("usage: texts_fit.mjs <export folder> <screenshot folder> <chromium> [k/n, k < n]");
  process.exit(2);
}
const [shard, shards] = [Number(shardMatch[1]), Number(shardMatch[2])];

const LOCALES = join(dirname(fileURLToPath(import.meta.url)), "../../locales");
const CATALOGS = Object.fromEntries(
  readdirSync(LOCALES)
    .filter((name) => name.endsWith(".json"))
    .map((name) => [name.slice(0, -5), JSON.parse(readFileSync(join(LOCALES, name), "utf8"))]),
);
const MAIN_SIZES = [
  { width: 1120, height: 760 },
  { width: 780, height: 560 },
];
const POPOVER_SIZE = { width: 440, height: 760 };

// A catalog text with its placeholders filled; a counted key takes the form the language picks.
function text(language, key, values = {}) {
  let node = CATALOGS[language];
  const parts = key.split(".");
  const last = parts.pop();
  for (const part of parts) node = node[part];
  const form = "count" in values ? `${last}_${new Intl.PluralRules(language).select(values.count)}` : last;
  const found = node[form];
  if (typeof found !== "string") throw new Error(`${language} has no text ${key}`);
  return found.replace(/\{\{(\w+)\}\}/g, (_, name) => String(values[name]));
}

// Runs in the page: every control, badge and text that is drawn, and what of
// it does not fit. Texts cut with an ellipsis on purpose are left out.
const MEASURE = `(() => {
  const CONTROLS = 'button, a[href], [role="button"], [role="menuitem"], [role="menuitemradio"], [role="option"], [role="combobox"], [role="switch"], [role="tab"]';
  const ownText = (element) => [...element.childNodes].some((node) => node.nodeType === Node.TEXT_NODE && node.textContent.trim());
  const candidates = [...document.querySelectorAll("body *")].filter((element) => {
    if (element.matches(CONTROLS)) return true;
    if ([...element.classList].some((name) => /_badge$/.test(name))) return true;
    return ownText(element);
  });
  const px = (value) => parseFloat(value) || 0;
  const describe = (element) => {
    const name = element.getAttribute("aria-label") || element.textContent.trim().replace(/\\s+/g, " ");
    return (element.getAttribute("role") || element.tagName.toLowerCase()) + ' "' + name.slice(0, 60) + '"';
  };
  // The nearest box that cuts what sticks out of it sideways.
  const clipOf = (element) => {
    for (let node = element.parentElement; node && node !== document.body; node = node.parentElement) {
      const style = getComputedStyle(node);
      if (style.overflowX !== "visible" && style.display !== "contents") return node;
    }
    return null;
  };
  const problems = [];
  for (const element of candidates) {
    if (!element.checkVisibility({ visibilityProperty: true, opacityProperty: false })) continue;
    const box = element.getBoundingClientRect();
    if (box.width === 0 || box.height === 0) continue;
    const style = getComputedStyle(element);
    if (style.textOverflow === "ellipsis") continue;
    const range = document.createRange();
    range.selectNodeContents(element);
    const inner = {
      left: box.left + px(style.borderLeftWidth) + px(style.paddingLeft),
      right: box.right - px(style.borderRightWidth) - px(style.paddingRight),
    };
    const rects = [...range.getClientRects()].filter((rect) => rect.width > 0 && rect.height > 0);
    if (rects.length > 0) {
      const left = Math.min(...rects.map((rect) => rect.left));
      const right = Math.max(...rects.map((rect) => rect.right));
      if (left < inner.left - 0.5 || right > inner.right + 0.5) {
        problems.push(describe(element) + ": content " + Math.round(right - left) + " px in a box of " + Math.round(inner.right - inner.left) + " px");
        continue;
      }
    }
    const clip = clipOf(element);
    if (clip) {
      const edge = clip.getBoundingClientRect();
      if (box.left < edge.left - 0.5 || box.right > edge.right + 0.5) {
        problems.push(describe(element) + ": sticks out of the box around it by " + Math.round(Math.max(edge.left - box.left, box.right - edge.right)) + " px");
      }
    }
  }
  return problems;
})()`;

// The walk's browser, its page's address and what it found wrong.
let browser;
let base;
let failures;

const js = JSON.stringify;
const byText = (selector, wanted) =>
  `[...document.querySelectorAll(${js(selector)})].find((element) => element.textContent.trim().startsWith(${js(wanted)}))`;
const byLabel = (label) => `document.querySelector(${js(`[aria-label="${label}"]`)})`;

// A real pointer moved over the element and pressed at its centre: the kit's
// menus and selects open on pointer events, and some controls are built as
// the pointer reaches them.
async function click(expression, what) {
  await waitFor(browser, `!!(${expression})`, what);
  const { x, y } = await evaluate(
    browser,
    `(() => { const element = ${expression}; element.scrollIntoView({ block: "center" });
      const box = element.getBoundingClientRect(); return { x: box.left + box.width / 2, y: box.top + box.height / 2 }; })()`,
  );
  await browser.call("Input.dispatchMouseEvent", { type: "mouseMoved", x, y });
  await evaluate(browser, `new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)))`);
  for (const type of ["mousePressed", "mouseReleased"]) {
    await browser.call("Input.dispatchMouseEvent", { type, x, y, button: "left", clickCount: 1 });
  }
}

async function escape(gone, what) {
  await browser.call("Input.dispatchKeyEvent", { type: "keyDown", key: "Escape", code: "Escape", windowsVirtualKeyCode: 27 });
  await browser.call("Input.dispatchKeyEvent", { type: "keyUp", key: "Escape", code: "Escape", windowsVirtualKeyCode: 27 });
  await waitFor(browser, gone, what);
}

// Popups grow in with a transition: measured once they hold still.
async function settled() {
  await evaluate(browser, `Promise.all(document.getAnimations().map((animation) => animation.finished.catch(() => null)))`);
  await evaluate(browser, `new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)))`);
}

async function check(where) {
  await settled();
  for (const problem of await evaluate(browser, MEASURE)) failures.push(`${where}: ${problem}`);
}

async function open(language, size, { dark = false, search = "" } = {}) {
  await browser.call("Emulation.setDeviceMetricsOverride", { ...size, deviceScaleFactor: 1, mobile: false });
  await browser.call("Emulation.setEmulatedMedia", { features: [{ name: "prefers-color-scheme", value: dark ? "dark" : "light" }] });
  await browser.call("Page.navigate", { url: `${base}${search}` });
  await waitFor(browser, `document.readyState === "complete"`, "the page");
  await evaluate(browser, `localStorage.setItem("pelso-quota-language:v1", ${js(language)})`);
  await browser.call("Page.reload", {});
  await waitFor(browser, `document.documentElement.lang === ${js(language)}`, `the page in ${language}`);
}

const listOpen = `[...document.querySelectorAll('[role="listbox"]')].some((list) => list.checkVisibility())`;
const listGone = `!${listOpen}`;
const dialogOpen = `!!document.querySelector('[role="dialog"], [role="alertdialog"]')`;
const dialogGone = `!document.querySelector('[role="dialog"], [role="alertdialog"]')`;
const menuOpen = `!!document.querySelector('[role="menu"]')`;
const menuGone = `!document.querySelector('[role="menu"]')`;

async function dashboardAndDialogs(language, where) {
  const codex = `document.querySelector('[data-actions-for="codex-default"]')`;
  await waitFor(browser, `!!${codex}`, "the dashboard");
  await check(`${where}, dashboard`);
  await click(codex, "the Codex card's actions");
  await waitFor(browser, menuOpen, "the actions menu");
  await check(`${where}, actions menu`);
  await escape(menuGone, "the menu to close");
  for (const item of ["Connection.Menu.Bars", "Connection.Menu.Rename", "Connection.Menu.Alerts", "Connection.Menu.AutoPing"]) {
    await click(codex, "the Codex card's actions");
    await click(byText('[role="menuitem"]', text(language, item)), item);
    await waitFor(browser, dialogOpen, `the dialog of ${item}`);
    await check(`${where}, dialog of ${item}`);
    await escape(dialogGone, `the dialog of ${item} to close`);
  }
  await click(byText("button", text(language, "Quota.ResetCredits.Available", { count: 1 })), "the reset credits");
  await waitFor(browser, dialogOpen, "the reset credits list");
  await check(`${where}, reset credits`);
  await click(byText('[role="dialog"] button', text(language, "Quota.ResetCredits.Use")), "a credit's Use");
  await waitFor(browser, `!!document.querySelector('[role="alertdialog"]')`, "the confirmation");
  await check(`${where}, reset confirmation`);
  await click(byText('[role="alertdialog"] button', text(language, "Common.Cancel")), "Cancel");
  await waitFor(browser, `!document.querySelector('[role="alertdialog"]')`, "the confirmation to close");
  await escape(dialogGone, "the reset credits to close");
}

async function settingsAndProvider(language, where) {
  await click(byLabel(text(language, "Nav.Settings")), "the title bar's settings button");
  await waitFor(browser, `document.body.innerText.includes(${js(text(language, "Settings.LaunchAtLogin"))})`, "the settings page");
  await waitFor(browser, `!document.querySelector('[role="switch"][data-disabled]')`, "launch at login");
  await check(`${where}, settings`);
  await click(byLabel(text(language, "Common.Theme")), "the theme picker");
  await waitFor(browser, listOpen, "the theme list");
  await check(`${where}, theme list`);
  await escape(listGone, "the theme list to close");
  await click(byText("button", "Claude Code"), "Claude's provider card");
  await waitFor(browser, `!!document.querySelector('[data-actions-for="claude-work"]')`, "Claude's page");
  await check(`${where}, provider page`);
  await click(`document.querySelector('[data-actions-for="claude-work"]')`, "a row's actions");
  await waitFor(browser, menuOpen, "the row's menu");
  await check(`${where}, provider row menu`);
  await escape(menuGone, "the row's menu to close");
  await click(byText("button", text(language, "Providers.AddAccount")), "Add account");
  await waitFor(browser, `!!${byText('[role="dialog"] *', text(language, "Login.PasteCode"))}`, "the sign-in dialog waiting");
  await check(`${where}, sign-in dialog`);
  await waitFor(browser, `!!${byText('[role="dialog"] button', text(language, "Common.TryAgain"))}`, "the sign-in failure");
  await check(`${where}, sign-in failure`);
  await escape(dialogGone, "the sign-in dialog to close");
}

async function popover(language) {
  const where = `${language} popover ${POPOVER_SIZE.width}x${POPOVER_SIZE.height}`;
  await open(language, POPOVER_SIZE, { search: "?surface=popover" });
  await waitFor(browser, `document.querySelectorAll('main section').length >= 6`, "the popover's rows");
  await check(where);
  await click(byLabel(text(language, "Quota.FilterSort")), "the popover's sort filter");
  await waitFor(browser, listOpen, "the sort list");
  await check(`${where}, sort list`);
  await escape(listGone, "the sort list to close");
}

async function screenshot(name) {
  await settled();
  await saveScreenshot(browser, join(shotDir, name));
}

// The About group in French and the quota bars dialog in a few languages, light and dark.
async function screenshots() {
  const size = MAIN_SIZES[0];
  for (const dark of [false, true]) {
    const theme = dark ? "dark" : "light";
    await open("fr-FR", size, { dark });
    await click(byLabel(text("fr-FR", "Nav.Settings")), "the title bar's settings button");
    const about = byText("h2, h3", text("fr-FR", "Settings.About"));
    await waitFor(browser, `!!${about}`, "the About group");
    await evaluate(browser, `${about}.scrollIntoView({ block: "start" })`);
    await screenshot(`page-texts-about-fr-FR-${theme}.png`);
    for (const language of ["de-DE", "fi-FI", "fr-FR"]) {
      await open(language, size, { dark });
      const codex = `document.querySelector('[data-actions-for="codex-default"]')`;
      await click(codex, "the Codex card's actions");
      await click(byText('[role="menuitem"]', text(language, "Connection.Menu.Bars")), "Quota bars");
      await waitFor(browser, dialogOpen, "the quota bars dialog");
      await screenshot(`page-texts-bars-${language}-${theme}.png`);
    }
  }
}

const walk = { exportDir, chromium, profilePrefix: "pelso-texts-", what: "the texts check", limitMs: 1_500_000 };
await walkThePage(walk, async (session, url, found) => {
  [browser, base, failures] = [session, url, found];
  for (const language of Object.keys(CATALOGS).filter((_, index) => index % shards === shard)) {
    for (const size of MAIN_SIZES) {
      const where = `${language} ${size.width}x${size.height}`;
      await open(language, size);
      await dashboardAndDialogs(language, where);
      await settingsAndProvider(language, where);
    }
    await popover(language);
  }
  if (shard === 0) await screenshots();
});
const walked = Object.keys(CATALOGS).filter((_, index) => index % shards === shard).length;
console.log(`every button, badge and text fits in ${walked} languages (shard ${shard}/${shards})`);
