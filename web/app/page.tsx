"use client";

import { useEffect } from "react";
import { AppShell } from "./shell/AppShell";
import { PageFrame } from "./shell/PageFrame";

export default function Page() {
  // Lets the desktop tests see through the page that React has mounted.
  useEffect(() => {
    document.documentElement.dataset.pelsoReady = "1";
  }, []);

  return (
    <PageFrame>
      <AppShell />
    </PageFrame>
  );
}
