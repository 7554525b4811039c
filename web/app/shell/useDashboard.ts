"use client";

import { useCallback, useEffect, useRef, useState } from "react";
import {
  ensureNotificationPermission,
  getDashboardState,
  type NotificationAccess,
  sendTestNotification,
  setConnectionAlerts,
} from "../bridge/commands";
import { errorText } from "../bridge/desktop";
import type { ConnectionAlerts, DashboardState } from "../bridge/records";
import { useNativeEvent } from "../bridge/useNativeEvent";
import type { Notify } from "../ui/useNotify";

export const STATE_EVENT = "quota:updated";

export type BusyMark = { connectionId: string } | "refreshing" | "settings";


// The one state the page shows and the one way it changes: a command's
// answer or a published state replaces it whole; a failure leaves it be.
export function useDashboard(notify: Notify, translate: (key: string) => string) {
  const [state, setState] = useState<DashboardState | null>(null);
  const [busyId, setBusyId] = useState<string | null>(null);
  const [refreshing, setRefreshing] = useState(false);
  const [settingsBusy, setSettingsBusy] = useState(false);
  const notifyRef = useRef(notify);
  notifyRef.current = notify;

  useEffect(() => {
    getDashboardState().then(setState, (error: unknown) => notifyRef.current.error(errorText(error)));
  }, []);

  // Not tied to the first load: when that fails, the next published state ends the loader.
  useNativeEvent<DashboardState>(STATE_EVENT, setState);

  const mark = useCallback((busy: BusyMark | undefined, on: boolean) => {
    if (busy === "refreshing") setRefreshing(on);
    else if (busy === "settings") setSettingsBusy(on);
    else if (busy) setBusyId(on ? busy.connectionId : null);
  }, []);

  const runMutation = useCallback(
    async (operation: () => Promise<DashboardState>, busy?: BusyMark): Promise<boolean> => {
      mark(busy, true);
      try {
        setState(await operation());
        return true;
      } catch (error) {
        notifyRef.current.error(errorText(error));
        return false;
      } finally {
        mark(busy, false);
      }
    },
    [mark],
  );

  // A refused permission or a missing service says why; a failed check shows its own text.
  const allowed = useCallback(async (): Promise<boolean> => {
    let access: NotificationAccess;
    try {
      access = await ensureNotificationPermission();
    } catch (error) {
      notifyRef.current.error(errorText(error));
      return false;
    }
    if (access === "granted") return true;
    notifyRef.current.error(
      translate(access === "unavailable" ? "Alerts.NoNotificationService" : "Alerts.PermissionRequired"),
    );
    return false;
  }, [translate]);

  // Switching alerts on needs notifications allowed; switching them all off does not.
  const submitAlerts = useCallback(
    async (connectionId: string, alerts: ConnectionAlerts): Promise<boolean> => {
      const anyOn = alerts.lowQuota || alerts.resetSoon || alerts.resetHappened;
      if (anyOn && !(await allowed())) return false;
      return runMutation(() => setConnectionAlerts(connectionId, alerts), { connectionId });
    },
    [runMutation, allowed],
  );

  const testAlerts = useCallback(
    async (connectionId: string): Promise<boolean> => {
      if (!(await allowed())) return false;
      try {
        await sendTestNotification(connectionId);
        notifyRef.current.success(translate("Alerts.TestSent"));
        return true;
      } catch (error) {
        notifyRef.current.error(errorText(error));
        return false;
      }
    },
    [allowed, translate],
  );

  return { state, setState, busyId, refreshing, settingsBusy, runMutation, submitAlerts, testAlerts };
}
