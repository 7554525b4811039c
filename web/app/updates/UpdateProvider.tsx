"use client";

import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { IS_DESKTOP_BUILD } from "../bridge/commands";
import { errorText, isDesktop, relaunch } from "../bridge/desktop";
import { downloadUpdate, fetchUpdate, installUpdate, type UpdateInfo } from "../bridge/updates";
import { advance, NO_PROGRESS } from "./downloadProgress";

export type UpdateStatus = "idle" | "checking" | "downloading" | "ready" | "installing" | "error";
export type CheckResult = "up-to-date" | "ready" | "busy" | "error";

export const CHECK_INTERVAL_MS = 900_000;

export interface Updater {
  enabled: boolean;
  status: UpdateStatus;
  progress: number;
  info: UpdateInfo | null;
  error: string | null;
  checkForUpdates: () => Promise<CheckResult>;
  installUpdate: () => Promise<void>;
  recheck: () => Promise<void>;
}

const INERT: Updater = {
  enabled: false,
  status: "idle",
  progress: 0,
  info: null,
  error: null,
  checkForUpdates: async () => "up-to-date",
  installUpdate: async () => {},
  recheck: async () => {},
};

const UpdaterContext = createContext<Updater>(INERT);

// Checks the feed at start and every 15 minutes, downloads what it offers at
// once, and installs and relaunches when the person asks.
export function UpdateProvider({ children }: { children: ReactNode }) {
  const [enabled] = useState(() => IS_DESKTOP_BUILD && isDesktop());
  const [status, setStatusState] = useState<UpdateStatus>("idle");
  const [progress, setProgress] = useState(0);
  const [info, setInfo] = useState<UpdateInfo | null>(null);
  const [error, setError] = useState<string | null>(null);
  // The status as of now, for the decisions made between renders.
  const statusRef = useRef<UpdateStatus>("idle");
  const started = useRef(false);
  // Counts the checks a channel change superseded: a late answer of an older
  // check belongs to the old channel and must change nothing.
  const generation = useRef(0);

  const setStatus = useCallback((next: UpdateStatus) => {
    statusRef.current = next;
    setStatusState(next);
  }, []);

  const fail = useCallback(
    (reason: unknown) => {
      setError(errorText(reason));
      setStatus("error");
    },
    [setStatus],
  );

  const download = useCallback(
    async (mine: number): Promise<CheckResult> => {
      setStatus("downloading");
      setProgress(0);
      let counted = NO_PROGRESS;
      const current = () => generation.current === mine;
      try {
        await downloadUpdate((event) => {
          if (!current()) return;
          counted = advance(counted, event);
          setProgress(counted.percent);
        });
      } catch (reason) {
        if (!current()) return "busy";
        fail(reason);
        return "error";
      }
      if (!current()) return "busy";
      setStatus("ready");
      return "ready";
    },
    [fail, setStatus],
  );

  const checkForUpdates = useCallback(async (): Promise<CheckResult> => {
    if (!enabled) return "up-to-date";
    const now = statusRef.current;
    if (now === "ready") return "ready";
    if (now === "downloading" || now === "installing" || now === "checking") return "busy";
    const mine = generation.current;
    setStatus("checking");
    setError(null);
    let offered: UpdateInfo | null;
    try {
      offered = await fetchUpdate();
    } catch (reason) {
      if (generation.current !== mine) return "busy";
      fail(reason);
      return "error";
    }
    // A newer check runs for the channel chosen since: it has the last word.
    if (generation.current !== mine) return "busy";
    if (!offered) {
      setStatus("idle");
      return "up-to-date";
    }
    setInfo(offered);
    return download(mine);
  }, [enabled, download, fail, setStatus]);

  const install = useCallback(async () => {
    if (statusRef.current !== "ready") return;
    setStatus("installing");
    try {
      await installUpdate();
      await relaunch();
    } catch (reason) {
      fail(reason);
    }
  }, [fail, setStatus]);

  const recheck = useCallback(async () => {
    if (!enabled || statusRef.current === "installing") return;
    generation.current++;
    setStatus("idle");
    setInfo(null);
    setError(null);
    setProgress(0);
    await checkForUpdates();
  }, [enabled, checkForUpdates, setStatus]);

  const checkRef = useRef(checkForUpdates);
  checkRef.current = checkForUpdates;
  useEffect(() => {
    if (!enabled || started.current) return;
    started.current = true;
    void checkRef.current();
    const timer = setInterval(() => void checkRef.current(), CHECK_INTERVAL_MS);
    return () => {
      clearInterval(timer);
      started.current = false;
    };
  }, [enabled]);

  const value = useMemo(
    () => ({ enabled, status, progress, info, error, checkForUpdates, installUpdate: install, recheck }),
    [enabled, status, progress, info, error, checkForUpdates, install, recheck],
  );
  return <UpdaterContext.Provider value={value}>{children}</UpdaterContext.Provider>;
}

// Outside a provider (the popover) nothing update-related happens.
export function useUpdater(): Updater {
  return useContext(UpdaterContext);
}
