"use client";

import { useEffect } from "react";
import { LoadingState } from "./components/LoadingState";

export default function Page() {
  // Lets the desktop tests see through the page that React has mounted.
  useEffect(() => {
    document.documentElement.dataset.pelsoReady = "1";
  }, []);

  return <LoadingState />;
}
