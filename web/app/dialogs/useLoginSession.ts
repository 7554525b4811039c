"use client";

import { useCallback, useEffect, useRef, useState } from "react";
import { cancelLogin, finishLogin, startLogin } from "../bridge/commands";
import { errorText } from "../bridge/desktop";
import type { DashboardState, LoginStart, Provider } from "../bridge/records";
import { useNotify } from "../ui/useNotify";

export type LoginPhase = "starting" | "waiting" | "done" | "error";

export interface LoginView {
  phase: LoginPhase;
  answer?: LoginStart;
  error?: string;
}

const CLOSE_AFTER_MS = 900;
const STARTING: LoginView = { phase: "starting" };

// One sign-in per opening; closing, a provider change or leaving the page cancels a session still open.
export function useLoginSession(
  provider: Provider,
  open: boolean,
  onConnected: (state: DashboardState) => void,
  onOpenChange: (open: boolean) => void,
) {
  const [view, setView] = useState<LoginView>(STARTING);
  const session = useRef<string | null>(null);
  const run = useRef(0);
  const connected = useRef(0);
  const closeTimer = useRef<number | undefined>(undefined);
  const notify = useNotify();
  const callbacks = useRef({ onConnected, onOpenChange, notify });
  callbacks.current = { onConnected, onOpenChange, notify };

  // The dialog is closing or gone: a session left running is reported in a toast.
  const cancel = useCallback((sessionId: string) => {
    cancelLogin(sessionId).catch((error: unknown) => callbacks.current.notify.error(errorText(error)));
  }, []);

  // A pasted code and the first wait may both answer: the first success ends the
  // sign-in, and nothing after it connects again, closes again or shows an error.
  const settle = useCallback((mine: number, outcome: Promise<DashboardState>) => {
    const over = () => run.current !== mine || connected.current === mine;
    outcome.then(
      (state) => {
        if (over()) return;
        connected.current = mine;
        session.current = null;
        setView((now) => ({ ...now, phase: "done" }));
        callbacks.current.onConnected(state);
        closeTimer.current = window.setTimeout(() => callbacks.current.onOpenChange(false), CLOSE_AFTER_MS);
      },
      (error: unknown) => {
        if (over()) return;
        session.current = null;
        setView((now) => ({ ...now, phase: "error", error: errorText(error) }));
      },
    );
  }, []);

  useEffect(() => {
    if (!open) return;
    const mine = ++run.current;
    setView(STARTING);
    settle(
      mine,
      startLogin(provider).then((answer) => {
        if (run.current !== mine) {
          cancel(answer.sessionId);
          return new Promise<DashboardState>(() => {});
        }
        session.current = answer.sessionId;
        setView({ phase: "waiting", answer });
        return finishLogin(answer.sessionId, null);
      }),
    );
    return () => {
      run.current++;
      window.clearTimeout(closeTimer.current);
      const open = session.current;
      session.current = null;
      if (open) cancel(open);
    };
  }, [open, provider, settle, cancel]);

  // The first wait is not withdrawn: whichever answer comes first settles the dialog.
  const submitCode = useCallback(
    (text: string) => {
      const id = session.current;
      const code = text.trim();
      if (!id || !code) return;
      session.current = null;
      setView((now) => ({ ...now, phase: "starting" }));
      settle(run.current, finishLogin(id, code));
    },
    [settle],
  );

  return { view, submitCode };
}
