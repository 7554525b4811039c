// Runs inline in the head before the body is drawn, so the stored theme is in
// place at first paint. Keep it small and self-contained: its exact text is
// hashed into the page's script policy at build time.

import { STORAGE_KEYS } from "../storage/localStore";

export const THEME_STORAGE_KEY = STORAGE_KEYS.theme;

// Every value the theme key may hold ("system" resolves to light or dark).
export const THEME_CLASS_NAMES = [
  "system",
  "theme-light",
  "theme-dark",
  "theme-midnight-ink",
  "theme-copper-sunset",
  "theme-aurora-green",
  "theme-sharingan",
  "theme-alpine-snow",
  "theme-command-prompt",
  "theme-totoro",
  "theme-catpuccin-latte",
] as const;

export const themeBootScript = `(function(){var r=document.documentElement;try{var k=${JSON.stringify(
  THEME_STORAGE_KEY,
)},n=${JSON.stringify(
  THEME_CLASS_NAMES,
)},v=localStorage.getItem(k);if(v==="theme-default")v="theme-light";if(n.indexOf(v)<0){v="system";localStorage.setItem(k,v)}if(v==="system")v=window.matchMedia("(prefers-color-scheme: dark)").matches?"theme-dark":"theme-light";r.setAttribute("data-pelso-theme",v)}catch(e){r.setAttribute("data-pelso-theme","theme-light")}})();`;
