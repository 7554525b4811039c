// Where the keyboard goes when the control that held it disappears or is switched off.

export const VIEW_HEADING_ID = "view-heading";

// Focus that fell to the document: the next Tab would start again from the top.
export function focusLost(): boolean {
  const active = document.activeElement;
  return active === null || active === document.body || active === document.documentElement;
}

// The heading of the view shown now; it takes the focus from script only.
export function viewHeading(): HTMLElement | null {
  return document.getElementById(VIEW_HEADING_ID);
}

export function focusViewHeading(): void {
  viewHeading()?.focus();
}
