"use client";

import { ChevronLeft, Settings, X } from "lucide-react";
import type { MouseEvent, ReactNode } from "react";
import { currentWindow } from "../bridge/desktop";
import { VIEW_HEADING_ID } from "../ui/focus";
import styles from "./TitleBar.module.css";

export interface TitleBarAction {
  icon: "back" | "close" | "settings";
  label: string;
  onClick: () => void;
}

const ICONS = { back: ChevronLeft, close: X, settings: Settings };

function TitleBarButton({ action }: { action: TitleBarAction }) {
  const Icon = ICONS[action.icon];
  return (
    <button type="button" className={styles.button} aria-label={action.label} title={action.label} onClick={action.onClick}>
      <Icon size={18} aria-hidden="true" />
    </button>
  );
}

// A press on the bar itself, not on one of its buttons, moves the window.
function drag(event: MouseEvent<HTMLElement>) {
  if (event.button !== 0 || (event.target as HTMLElement).closest("button")) return;
  currentWindow()
    ?.startDragging()
    .catch((error: unknown) => console.error(error));
}

export function TitleBar({
  title,
  leading,
  trailing,
  actions,
  windowControlsInset = false,
}: {
  title: string;
  leading?: TitleBarAction;
  trailing?: TitleBarAction;
  actions?: ReactNode;
  windowControlsInset?: boolean;
}) {
  return (
    <header
      className={styles.bar}
      data-window-controls-inset={windowControlsInset ? "" : undefined}
      data-drag-region=""
      onMouseDown={drag}
    >
      {leading ? <TitleBarButton action={leading} /> : null}
      <h1 id={VIEW_HEADING_ID} className={styles.title} tabIndex={-1}>
        {title}
      </h1>
      <div className={styles.end}>
        {actions}
        {trailing ? <TitleBarButton action={trailing} /> : null}
      </div>
    </header>
  );
}
