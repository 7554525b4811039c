"use client";

import { useEffect, useRef } from "react";
import { isDesktop, listen } from "./desktop";

// Listens while the component lives. When it goes away before the listening
// is set up, the listening ends the moment the set-up completes. Set-up
// errors are not reported.
export function useNativeEvent<T>(event: string, handler: (payload: T) => void): void {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => {
    if (!isDesktop()) return;
    let gone = false;
    let stop: (() => void) | undefined;
    listen<T>(event, (payload) => latest.current(payload)).then(
      (unlisten) => {
        if (gone) unlisten();
        else stop = unlisten;
      },
      () => {},
    );
    return () => {
      gone = true;
      stop?.();
    };
  }, [event]);
}
