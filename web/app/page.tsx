"use client";

import { useEffect } from "react";
import { AppShell } from "./shell/AppShell";
import { PageFrame } from "./shell/PageFrame";

export default function Page() {
  // React has hydrated the page and its handlers are attached: from here on
  // its controls take clicks (globals.css), and the desktop tests act on them.
  useEffect(() => {
    document.documentElement.dataset.pelsoReady = "1";
  }, []);

  return (
    <PageFrame>
      <AppShell />
    </PageFrame>
  );
}
