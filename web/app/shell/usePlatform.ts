"use client";

import { useEffect, useState } from "react";
import { DEFAULT_PLATFORM, isDesktop, platform, PLATFORM_CHANGED_EVENT, readPlatform } from "../bridge/desktop";
import type { PlatformInfo } from "../bridge/records";
import { useNativeEvent } from "../bridge/useNativeEvent";

// The desktop's title bar and compositing, followed while the page lives.
export function usePlatform(): PlatformInfo {
  const [info, setInfo] = useState<PlatformInfo>(DEFAULT_PLATFORM);
  useEffect(() => {
    if (!isDesktop()) return;
    let gone = false;
    void platform().then((found) => {
      if (!gone) setInfo(found);
    });
    return () => {
      gone = true;
    };
  }, []);
  useNativeEvent<unknown>(PLATFORM_CHANGED_EVENT, (payload) => setInfo(readPlatform(payload)));
  return info;
}
