"use client";

import { RefreshCw } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Button } from "../ui/Button";
import { Toast } from "../ui/Toast";
import { useUpdater, type Updater } from "../updates/UpdateProvider";
import { APP_VERSION } from "../updates/version";
import { SettingRow } from "./SettingRow";
import styles from "./SettingsView.module.css";

function subtitle(updater: Updater, t: (key: string, values?: Record<string, unknown>) => string) {
  if (!updater.enabled) return t("Settings.Updates.Status.PackagedOnly");
  switch (updater.status) {
    case "downloading":
      return t("Settings.Updates.Status.Downloading", { progress: updater.progress });
    case "ready":
      return t("Settings.Updates.Status.Ready", { version: updater.info?.version ?? "" });
    case "installing":
      return t("Settings.Updates.Status.Installing");
    case "error":
      return <span className={styles.dangerText}>{updater.error ?? t("Settings.Updates.Status.Failed")}</span>;
    default:
      return t("Settings.Updates.Version", { version: APP_VERSION });
  }
}

const WORKING = new Set(["checking", "downloading", "installing"]);

export function UpdatesRow() {
  const { t } = useTranslation();
  const updater = useUpdater();
  const toasts = Toast.useToastManager();

  const check = async () => {
    if ((await updater.checkForUpdates()) === "up-to-date") {
      toasts.add({ type: "success", title: t("Settings.Updates.UpToDateToast") });
    }
  };

  return (
    <SettingRow title={t("Settings.Updates.Title")} subtitle={subtitle(updater, t)}>
      {updater.status === "ready" ? (
        <Button variant="primary" className={styles.updateAction} onClick={() => void updater.installUpdate()}>
          {t("Settings.Updates.RestartToUpdate")}
        </Button>
      ) : (
        <Button
          variant="secondary"
          className={styles.updateAction}
          disabled={!updater.enabled || WORKING.has(updater.status)}
          onClick={() => void check()}
        >
          <RefreshCw size={14} aria-hidden="true" />
          {t("Settings.Updates.CheckForUpdates")}
        </Button>
      )}
    </SettingRow>
  );
}
