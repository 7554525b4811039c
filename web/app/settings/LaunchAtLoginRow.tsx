"use client";

import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { getLaunchAtLogin, setLaunchAtLogin } from "../bridge/commands";
import { errorText } from "../bridge/desktop";
import { useNotify } from "../ui/useNotify";
import { SwitchRow } from "./SwitchRow";

// The login item lives in the operating system: the row shows what it reads
// back and leaves the dashboard state alone; a refused change says why.
export function LaunchAtLoginRow() {
  const { t } = useTranslation();
  const notify = useNotify();
  const [enabled, setEnabled] = useState<boolean | null>(null);
  // Only the latest question's answer is shown, and none after the row has gone.
  const asked = useRef(0);
  const gone = useRef(false);

  const show = useCallback((question: number, value: boolean) => {
    if (!gone.current && question === asked.current) setEnabled(value);
  }, []);

  const readBack = useCallback(async (otherwise: boolean) => {
    try {
      return await getLaunchAtLogin();
    } catch {
      return otherwise;
    }
  }, []);

  useEffect(() => {
    gone.current = false;
    const question = ++asked.current;
    void readBack(false).then((value) => show(question, value));
    return () => {
      gone.current = true;
    };
  }, [readBack, show]);

  const change = async (wanted: boolean) => {
    const question = ++asked.current;
    setEnabled(wanted);
    let now: boolean;
    try {
      now = await setLaunchAtLogin(wanted);
    } catch (error) {
      notify.error(errorText(error));
      now = await readBack(!wanted);
    }
    show(question, now);
  };

  return (
    <SwitchRow
      title={t("Settings.LaunchAtLogin")}
      subtitle={t("Settings.LaunchAtLoginDescription")}
      label={t("Settings.EnableLaunchAtLogin")}
      checked={enabled ?? false}
      disabled={enabled === null}
      onChange={(next) => void change(next)}
    />
  );
}
