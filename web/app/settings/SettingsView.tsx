"use client";

import { useTranslation } from "react-i18next";
import type { DashboardState, Provider, UpdateChannel } from "../bridge/records";
import views from "../dashboard/views.module.css";
import { BackButton } from "../ui/BackButton";
import { LanguagePicker } from "./LanguagePicker";
import { LaunchAtLoginRow } from "./LaunchAtLoginRow";
import { ProvidersSection } from "./ProvidersSection";
import { SettingGroup } from "./SettingGroup";
import { SettingRow } from "./SettingRow";
import { SwitchRow } from "./SwitchRow";
import { ThemePicker } from "./ThemePicker";
import { UpdateChannelRow } from "./UpdateChannelRow";
import { UpdatesRow } from "./UpdatesRow";

export interface SettingsViewProps {
  state: DashboardState;
  busy: boolean;
  onClose: () => void;
  onOpenProvider: (provider: Provider) => void;
  onMenuBarItemChange: (visible: boolean) => void;
  onTelemetryChange: (enabled: boolean) => void;
  onUpdateChannelChange: (channel: UpdateChannel) => Promise<boolean>;
}

// The switches show the held state: a failed change leaves them where they were.
export function SettingsView({
  state,
  busy,
  onClose,
  onOpenProvider,
  onMenuBarItemChange,
  onTelemetryChange,
  onUpdateChannelChange,
}: SettingsViewProps) {
  const { t } = useTranslation();
  const { settings } = state;
  return (
    <div className={views.page}>
      <BackButton onClick={onClose}>{t("Settings.BackToDashboard")}</BackButton>
      <ProvidersSection state={state} onOpenProvider={onOpenProvider} />
      <SettingGroup title={t("Settings.General")}>
        <LaunchAtLoginRow />
        <SwitchRow
          title={t("Settings.MenuBarItem")}
          subtitle={t("Settings.MenuBarItemDescription")}
          label={t("Settings.ShowMenuBarItem")}
          checked={settings.showMenuBarItem}
          disabled={busy}
          onChange={onMenuBarItemChange}
        />
      </SettingGroup>
      <SettingGroup title={t("Settings.Appearance")}>
        <SettingRow title={t("Settings.Theme")}>
          <ThemePicker />
        </SettingRow>
        <SettingRow title={t("Settings.Language")}>
          <LanguagePicker />
        </SettingRow>
      </SettingGroup>
      <SettingGroup title={t("Settings.Privacy")}>
        <SwitchRow
          title={t("Settings.Telemetry")}
          subtitle={t("Settings.TelemetryDescription")}
          label={t("Settings.EnableTelemetry")}
          checked={settings.telemetryEnabled}
          disabled={busy}
          onChange={onTelemetryChange}
        />
      </SettingGroup>
      <SettingGroup title={t("Settings.About")}>
        <UpdatesRow />
        <UpdateChannelRow channel={settings.updateChannel} busy={busy} onChange={onUpdateChannelChange} />
      </SettingGroup>
    </div>
  );
}
