"use client";

import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import type { ConnectionAlerts } from "../bridge/records";
import { Button } from "../ui/Button";
import { FormDialog, type ConnectionDialogProps } from "./FormDialog";
import { OptionList, OptionRow } from "./OptionRow";
import { useDialogTask, useSaving } from "./useDialogTask";

const ALL_OFF: ConnectionAlerts = { lowQuota: false, resetSoon: false, resetHappened: false };

const ROWS: { key: keyof ConnectionAlerts; label: string; description: string }[] = [
  { key: "lowQuota", label: "Alerts.LowQuota", description: "Alerts.LowQuotaDescription" },
  { key: "resetSoon", label: "Alerts.ResetSoon", description: "Alerts.ResetSoonDescription" },
  { key: "resetHappened", label: "Alerts.ResetComplete", description: "Alerts.ResetCompleteDescription" },
];

export function AlertsDialog({
  connection,
  onOpenChange,
  onSubmit,
  onTest,
}: ConnectionDialogProps<[alerts: ConnectionAlerts]> & { onTest: (connectionId: string) => Promise<boolean> }) {
  const { t } = useTranslation();
  const [alerts, setAlerts] = useState<ConnectionAlerts>(ALL_OFF);
  const [saving, runSave] = useSaving(connection, onOpenChange);
  const [testing, runTest] = useDialogTask(connection);
  useEffect(() => setAlerts(connection ? { ...connection.alerts } : ALL_OFF), [connection]);

  return (
    <FormDialog
      connection={connection}
      title={t("Alerts.Title")}
      saving={saving}
      busy={saving || testing}
      onOpenChange={onOpenChange}
      onSubmit={() => {
        if (connection) void runSave(() => onSubmit(connection.id, alerts));
      }}
      extraActions={
        <Button
          variant="secondary"
          size="sm"
          isLoading={testing}
          disabled={saving}
          onClick={() => {
            // The dialog stays open after a test whatever came of it.
            if (connection) void runTest(() => onTest(connection.id));
          }}
        >
          {t("Alerts.SendTest")}
        </Button>
      }
    >
      <OptionList>
        {ROWS.map((row) => (
          <OptionRow
            key={row.key}
            label={t(row.label)}
            description={t(row.description)}
            checked={alerts[row.key]}
            onCheckedChange={(checked) => setAlerts((now) => ({ ...now, [row.key]: checked }))}
          />
        ))}
      </OptionList>
    </FormDialog>
  );
}
