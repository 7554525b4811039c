"use client";

import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import * as bridge from "../bridge/commands";
import { isDesktop } from "../bridge/desktop";
import type { ProviderConnection } from "../bridge/records";
import type { ConnectionActions } from "../dashboard/actions";
import { ProviderAccountsView } from "../dashboard/ProviderAccountsView";
import { QuotaView } from "../dashboard/QuotaView";
import { AlertsDialog } from "../dialogs/AlertsDialog";
import { AutoPingDialog } from "../dialogs/AutoPingDialog";
import { BarsDialog } from "../dialogs/BarsDialog";
import { LoginDialog } from "../dialogs/LoginDialog";
import { RenameDialog } from "../dialogs/RenameDialog";
import { LoadingState } from "../components/LoadingState";
import { PopoverSurface } from "../popover/PopoverSurface";
import { SettingsView } from "../settings/SettingsView";
import { focusViewHeading } from "../ui/focus";
import { ScrollPane } from "../ui/ScrollArea";
import { useNotify } from "../ui/useNotify";
import { UpdateBadge } from "../updates/UpdateBadge";
import { PRODUCT_NAME } from "../theme/PageDocument";
import { UpdateProvider } from "../updates/UpdateProvider";
import styles from "./AppShell.module.css";
import { START, surfaceOf, titleBarFor, type Navigation } from "./navigation";
import { TitleBar } from "./TitleBar";
import { useDashboard } from "./useDashboard";
import { usePlatform } from "./usePlatform";

// Which connection each dialog is about; the dialogs themselves open from here.
interface DialogTargets {
  rename: ProviderConnection | null;
  bars: ProviderConnection | null;
  alerts: ProviderConnection | null;
  autoPing: ProviderConnection | null;
  login: boolean;
}

const NO_DIALOG: DialogTargets = { rename: null, bars: null, alerts: null, autoPing: null, login: false };

export function AppShell() {
  const { t } = useTranslation();
  const notify = useNotify();
  const translate = useCallback((key: string) => t(key), [t]);
  const dashboard = useDashboard(notify, translate);
  const { state, setState, runMutation, busyId, refreshing, settingsBusy, submitAlerts, testAlerts } = dashboard;
  const [surface] = useState(() => surfaceOf(window.location.search));
  const [nav, showNav] = useState<Navigation>(START);
  const [dialogs, setDialogs] = useState<DialogTargets>(NO_DIALOG);
  // The sign-in dialog belongs to the provider page it was opened on.
  const setNav = useCallback((next: Navigation) => {
    setDialogs((now) => ({ ...now, login: false }));
    showNav(next);
  }, []);
  const setLoginOpen = (login: boolean) => setDialogs((now) => ({ ...now, login }));
  // The window's name, which the desktop shows and screen readers speak, in the page's language.
  useEffect(() => {
    document.title = surface === "popover" ? t("Popover.WindowTitle") : PRODUCT_NAME;
  }, [surface, t]);
  // A change of view takes the focus to the new view's heading, not back to the document.
  const shownNav = useRef(nav);
  useEffect(() => {
    if (shownNav.current === nav) return;
    shownNav.current = nav;
    focusViewHeading();
  }, [nav]);
  const platform = usePlatform();

  // Each new state hands the open dialog the connection as stored now, so it refills its working copy.
  const current = (dialog: keyof Omit<DialogTargets, "login">) =>
    state?.connections.find((connection) => connection.id === dialogs[dialog]?.id) ?? null;
  const close = (dialog: keyof Omit<DialogTargets, "login">) => (open: boolean) => {
    if (!open) setDialogs((now) => ({ ...now, [dialog]: null }));
  };

  const open = (dialog: keyof Omit<DialogTargets, "login">) => (connection: ProviderConnection) =>
    setDialogs((current) => ({ ...current, [dialog]: connection }));

  const actions: Required<ConnectionActions> = {
    onRefresh: (id) => void runMutation(() => bridge.refreshConnection(id), { connectionId: id }),
    onRename: open("rename"),
    onBars: open("bars"),
    onAlerts: open("alerts"),
    onAutoPing: open("autoPing"),
    onEnabledChange: (id, enabled) =>
      void runMutation(() => bridge.setConnectionEnabled(id, enabled), { connectionId: id }),
    onRemove: (id) => void runMutation(() => bridge.removeConnection(id), { connectionId: id }),
    onUseReset: (id, creditId) => runMutation(() => bridge.spendResetCredit(id, creditId), { connectionId: id }),
  };
  const refreshAll = () => void runMutation(bridge.refreshAll, "refreshing");

  if (surface === "popover") {
    if (!state) return <LoadingState />;
    return (
      <PopoverSurface
        state={state}
        refreshing={refreshing}
        onRefresh={refreshAll}
        onStateChange={setState}
        composited={platform.composited}
        nativeMaterial={platform.nativeMaterial}
      />
    );
  }

  // The update controller starts with the main window, not with the first state:
  // a failed first load must not keep the update check from running.
  if (!state) {
    return (
      <UpdateProvider>
        <LoadingState />
      </UpdateProvider>
    );
  }

  const bar = titleBarFor(nav, t, setNav);
  return (
    <UpdateProvider>
      <div className={styles.shell}>
        <TitleBar
          {...bar}
          actions={<UpdateBadge />}
          windowControlsInset={isDesktop() && !platform.systemTitleBar}
        />
        <ScrollPane className={styles.main} viewportClassName={styles.viewport}>
          <main>
            {nav.view === "quota" ? (
              <QuotaView
                state={state}
                busyId={busyId}
                refreshing={refreshing}
                onRefreshAll={refreshAll}
                onOpenProviders={() => setNav({ view: "settings" })}
                {...actions}
              />
            ) : nav.provider ? (
              <>
                <ProviderAccountsView
                  provider={nav.provider}
                  state={state}
                  busyId={busyId}
                  onAdd={() => setLoginOpen(true)}
                  onBack={() => setNav({ view: "settings" })}
                  onRefresh={actions.onRefresh}
                  onRename={actions.onRename}
                  onAlerts={actions.onAlerts}
                  onAutoPing={actions.onAutoPing}
                  onEnabledChange={actions.onEnabledChange}
                  onRemove={actions.onRemove}
                />
                <LoginDialog provider={nav.provider} open={dialogs.login} onOpenChange={setLoginOpen} onConnected={setState} />
              </>
            ) : (
              <SettingsView
                state={state}
                busy={settingsBusy}
                onClose={() => setNav(START)}
                onOpenProvider={(provider) => setNav({ view: "settings", provider })}
                onMenuBarItemChange={(visible) => void runMutation(() => bridge.setMenuBarItemVisible(visible), "settings")}
                onTelemetryChange={(enabled) => void runMutation(() => bridge.setTelemetryEnabled(enabled), "settings")}
                onUpdateChannelChange={(channel) => runMutation(() => bridge.setUpdateChannel(channel), "settings")}
              />
            )}
          </main>
        </ScrollPane>
        <RenameDialog
          connection={current("rename")}
          onOpenChange={close("rename")}
          onSubmit={(id, label) => {
            close("rename")(false);
            void runMutation(() => bridge.renameConnection(id, label), { connectionId: id });
          }}
        />
        <BarsDialog
          connection={current("bars")}
          onOpenChange={close("bars")}
          onSubmit={(id, keys) => runMutation(() => bridge.setHiddenWindows(id, keys), { connectionId: id })}
        />
        <AlertsDialog connection={current("alerts")} onOpenChange={close("alerts")} onSubmit={submitAlerts} onTest={testAlerts} />
        <AutoPingDialog
          connection={current("autoPing")}
          onOpenChange={close("autoPing")}
          onSubmit={(id, enabled) => runMutation(() => bridge.setAutoPing(id, enabled), { connectionId: id })}
        />
      </div>
    </UpdateProvider>
  );
}
