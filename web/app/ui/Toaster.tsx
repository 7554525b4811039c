"use client";

import { CheckCircle2, CircleX, Info, X } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Toast } from "./Toast";
import styles from "./Toast.module.css";

function TypeIcon({ type }: { type?: string }) {
  const props = { size: 16, strokeWidth: 1.5, "aria-hidden": true } as const;
  if (type === "success") return <CheckCircle2 {...props} className={styles.success} />;
  if (type === "error") return <CircleX {...props} className={styles.error} />;
  return <Info {...props} className={styles.info} />;
}

// The toasts the page shows now, newest in front.
export function Toaster() {
  const { toasts } = Toast.useToastManager();
  const { t } = useTranslation();
  return toasts.map((toast) => (
    <Toast.Root key={toast.id} toast={toast} data-type={toast.type ?? "info"}>
      <Toast.Content>
        <TypeIcon type={toast.type} />
        <div className={styles.texts}>
          {toast.title ? <Toast.Title /> : null}
          {toast.description ? <Toast.Description /> : null}
        </div>
        {toast.actionProps ? <Toast.Action /> : null}
        <Toast.Close aria-label={t("Common.Close")}>
          <X size={14} aria-hidden="true" />
        </Toast.Close>
      </Toast.Content>
    </Toast.Root>
  ));
}
