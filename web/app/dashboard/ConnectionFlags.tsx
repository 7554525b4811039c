"use client";

import { BellRing, Zap, type LucideIcon } from "lucide-react";
import { useTranslation } from "react-i18next";
import type { ProviderConnection } from "../bridge/records";
import { Button } from "../ui/Button";
import { TooltipLabel } from "../ui/TooltipLabel";
import { hasAnyAlert, type ConnectionActions } from "./actions";
import styles from "./ConnectionCard.module.css";

function Flag({ icon: Icon, label, active, onClick }: { icon: LucideIcon; label: string; active: boolean; onClick: () => void }) {
  return (
    <TooltipLabel label={label}>
      <Button
        variant="icon-naked"
        size="sm"
        className={styles.flag}
        aria-label={label}
        aria-pressed={active}
        data-active={active ? "" : undefined}
        onClick={onClick}
      >
        <Icon size={13} aria-hidden="true" />
      </Button>
    </TooltipLabel>
  );
}

export function ConnectionFlags({
  connection,
  onAlerts,
  onAutoPing,
}: { connection: ProviderConnection } & Pick<ConnectionActions, "onAlerts" | "onAutoPing">) {
  const { t } = useTranslation();
  return (
    <div className={styles.flags}>
      {onAlerts ? (
        <Flag
          icon={BellRing}
          label={t("Connection.Menu.Alerts")}
          active={hasAnyAlert(connection)}
          onClick={() => onAlerts(connection)}
        />
      ) : null}
      {onAutoPing ? (
        <Flag
          icon={Zap}
          label={t("Connection.Menu.AutoPing")}
          active={connection.autoPing.enabled}
          onClick={() => onAutoPing(connection)}
        />
      ) : null}
    </div>
  );
}
