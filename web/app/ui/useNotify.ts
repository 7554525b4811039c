"use client";

import { useMemo } from "react";
import { Toast } from "./Toast";

// How a view tells the person what came of an action: a toast of the page's toaster.
export interface Notify {
  error: (text: string) => void;
  success: (text: string) => void;
}

export function useNotify(): Notify {
  const { add } = Toast.useToastManager();
  return useMemo(
    () => ({
      error: (text: string) => void add({ type: "error", title: text }),
      success: (text: string) => void add({ type: "success", title: text }),
    }),
    [add],
  );
}
