"use client";

import { useTranslation } from "react-i18next";
import { Badge } from "../ui/Badge";
import { TooltipLabel } from "../ui/TooltipLabel";
import styles from "./UpdateBadge.module.css";
import { useUpdater } from "./UpdateProvider";

// In the title bar while a downloaded update waits for a restart.
export function UpdateBadge() {
  const { t } = useTranslation();
  const { status, info, installUpdate } = useUpdater();
  if (status !== "ready" && status !== "installing") return null;
  const ready = t("Settings.Updates.UpdateReady");
  const label = info ? `${ready} (${info.currentVersion} → ${info.version})` : ready;
  return (
    <TooltipLabel label={t("Settings.Updates.RestartToApply")}>
      <button
        type="button"
        className={styles.badgeButton}
        aria-label={label}
        disabled={status === "installing"}
        onClick={() => void installUpdate()}
      >
        <Badge variant="success">{ready}</Badge>
      </button>
    </TooltipLabel>
  );
}
