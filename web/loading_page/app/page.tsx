"use client";

import { useEffect } from "react";
import { LoadingState } from "../../app/components/LoadingState";

export default function Page() {
  // The same ready mark as the real page, so the tests wait for it alike.
  useEffect(() => {
    document.documentElement.dataset.pelsoReady = "1";
  }, []);

  return <LoadingState />;
}
