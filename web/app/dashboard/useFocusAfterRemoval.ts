"use client";

import { useEffect, useRef, type RefObject } from "react";
import { focusLost, viewHeading } from "../ui/focus";
import { claimFocusReturn, focusOnceTheMenuCloses } from "./ConnectionActionsMenu";

// When the card or row whose menu entry ran goes away (removed, switched off),
// its focus moves to the next one's actions button, or to the view's heading
// when none is left. An answer that comes while the menu is still closing
// finds the focus in the menu: the menu then hands it on as it closes.
export function useFocusAfterRemoval(ids: string[], list: RefObject<HTMLElement | null>) {
  const shown = useRef(ids);
  useEffect(() => {
    const before = shown.current;
    shown.current = ids;
    const gone = before.findIndex((id) => !ids.includes(id));
    if (gone < 0 || !claimFocusReturn(before[gone])) return;
    const next = ids[Math.min(gone, ids.length - 1)];
    const button = next ? list.current?.querySelector<HTMLElement>(`[data-actions-for="${CSS.escape(next)}"]`) : null;
    const target = button ?? viewHeading();
    if (focusLost()) target?.focus();
    else if (target) focusOnceTheMenuCloses(target);
  }, [ids, list]);
}
