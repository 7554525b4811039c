// The theme pictures (120 x 120), drawn here as SVG: a miniature window for
// the appearance themes, soft blurred swatches of the colours for the others.

function dataUri(svg: string): string {
  return `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg)}`;
}

function channels(hex: string): number[] {
  const value = hex.replace("#", "");
  return [0, 2, 4].map((at) => parseInt(value.slice(at, at + 2), 16));
}

function toHex(values: number[]): string {
  return `#${values.map((v) => Math.round(v).toString(16).padStart(2, "0")).join("")}`;
}

// The light colour lies 35 % of the way to white; the dark one is 75 % of the colour.
export function lighter(hex: string): string {
  return toHex(channels(hex).map((v) => v + (255 - v) * 0.35));
}

export function darker(hex: string): string {
  return toHex(channels(hex).map((v) => v * 0.75));
}

interface WindowColours {
  background: string;
  sidebar: string;
  accent: string;
  muted: string;
}

const LIGHT: WindowColours = { background: "#ffffff", sidebar: "#f2f2f2", accent: "#007aff", muted: "#d0d0d0" };
const DARK: WindowColours = { background: "#1e1e1e", sidebar: "#2a2a2a", accent: "#0a84ff", muted: "#454545" };

function miniWindow(c: WindowColours, items: number, filledCards: boolean): string {
  const dots = [
    ["#ff5f57", 18],
    ["#febc2e", 28],
    ["#28c840", 38],
  ]
    .map(([fill, x]) => `<circle cx="${x}" cy="20" r="3.5" fill="${fill}"/>`)
    .join("");
  const menu = [36, 49, 62]
    .slice(0, items)
    .map((y, i) => `<rect x="14" y="${y}" width="22" height="7" rx="3.5" fill="${i === 0 ? c.accent : c.muted}"/>`)
    .join("");
  const card = (y: number) =>
    `<rect x="52" y="${y}" width="60" height="26" rx="8" fill="none" stroke="${c.muted}" stroke-width="1.5"/>` +
    (filledCards
      ? `<rect x="58" y="${y + 7}" width="34" height="4" rx="2" fill="${c.muted}"/>` +
        `<rect x="58" y="${y + 15}" width="24" height="4" rx="2" fill="${c.muted}"/>` +
        `<rect x="94" y="${y + 7}" width="12" height="6" rx="3" fill="${c.accent}"/>`
      : "");
  return (
    `<rect width="120" height="120" fill="${c.background}"/>` +
    `<rect x="8" y="8" width="34" height="104" rx="10" fill="${c.sidebar}"/>` +
    dots +
    menu +
    card(24) +
    card(58)
  );
}

export function windowThumbnail(kind: "light" | "dark" | "system"): string {
  const clip = `<clipPath id="c"><rect width="120" height="120" rx="16"/></clipPath>`;
  if (kind !== "system") {
    const colours = kind === "light" ? LIGHT : DARK;
    return dataUri(
      `<svg xmlns="http://www.w3.org/2000/svg" width="120" height="120" viewBox="0 0 120 120">${clip}` +
        `<g clip-path="url(#c)">${miniWindow(colours, 3, true)}</g>` +
        `<rect x="0.75" y="0.75" width="118.5" height="118.5" rx="15.25" fill="none" stroke="${colours.muted}" stroke-width="1.5"/></svg>`,
    );
  }
  // Light above the diagonal from top right to bottom left, dark below it.
  return dataUri(
    `<svg xmlns="http://www.w3.org/2000/svg" width="120" height="120" viewBox="0 0 120 120">${clip}` +
      `<clipPath id="d"><path d="M120 0L120 120L0 120Z"/></clipPath>` +
      `<g clip-path="url(#c)">${miniWindow(LIGHT, 2, false)}<g clip-path="url(#d)">${miniWindow(DARK, 2, false)}</g></g>` +
      `<rect x="0.75" y="0.75" width="118.5" height="118.5" rx="15.25" fill="none" stroke="#8e8e93" stroke-width="1.5"/></svg>`,
  );
}

export function customThumbnail(background: string, main: string): string {
  const light = lighter(main);
  const dark = darker(main);
  return dataUri(
    `<svg xmlns="http://www.w3.org/2000/svg" width="120" height="120" viewBox="0 0 120 120">` +
      `<defs><clipPath id="c"><rect width="120" height="120" rx="16"/></clipPath>` +
      `<filter id="b" x="-50%" y="-50%" width="200%" height="200%"><feGaussianBlur stdDeviation="18"/></filter>` +
      `<filter id="n"><feTurbulence type="fractalNoise" baseFrequency="0.7" numOctaves="4" seed="42"/>` +
      `<feColorMatrix type="saturate" values="0"/></filter></defs>` +
      `<g clip-path="url(#c)"><rect width="120" height="120" fill="${background}"/>` +
      `<g filter="url(#b)">` +
      `<ellipse cx="100" cy="100" rx="70" ry="65" fill="${main}"/>` +
      `<ellipse cx="65" cy="75" rx="45" ry="40" fill="${main}"/>` +
      `<ellipse cx="45" cy="55" rx="35" ry="30" fill="${light}"/>` +
      `<ellipse cx="115" cy="115" rx="40" ry="35" fill="${dark}"/></g>` +
      `<rect width="120" height="120" filter="url(#n)" opacity="0.1" style="mix-blend-mode:overlay"/></g>` +
      `<rect x="0.25" y="0.25" width="119.5" height="119.5" rx="15.75" fill="none" stroke="${main}" stroke-opacity="0.15" stroke-width="0.5"/></svg>`,
  );
}
