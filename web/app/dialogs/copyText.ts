// Puts a text on the clipboard from a person's click. The desktop shell turns
// the script clipboard interface off, so where it is missing the text is
// copied from a selected read-only field, as the copy command of the page
// itself would copy it (allowed there during a click). The field goes into
// `place`, inside the clicked control's dialog, so a focus trap keeps it.
export async function copyText(text: string, place: HTMLElement): Promise<boolean> {
  if (typeof navigator.clipboard?.writeText === "function") {
    return navigator.clipboard.writeText(text).then(
      () => true,
      () => false,
    );
  }
  return copyFromField(text, place);
}

function copyFromField(text: string, place: HTMLElement): boolean {
  const field = document.createElement("textarea");
  field.value = text;
  field.readOnly = true;
  field.setAttribute("aria-hidden", "true");
  // Out of sight and out of the layout, but still selectable.
  field.style.position = "fixed";
  field.style.opacity = "0";
  field.style.pointerEvents = "none";
  const focused = document.activeElement instanceof HTMLElement ? document.activeElement : null;
  place.append(field);
  try {
    field.focus();
    field.select();
    return typeof document.execCommand === "function" && document.execCommand("copy");
  } finally {
    field.remove();
    focused?.focus();
  }
}
