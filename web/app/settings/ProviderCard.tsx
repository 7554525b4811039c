"use client";

import { ChevronRight } from "lucide-react";
import { useTranslation } from "react-i18next";
import type { Provider } from "../bridge/records";
import { providerName } from "../dashboard/connections";
import { Badge } from "../ui/Badge";
import { ProviderIcon } from "../ui/ProviderIcon";
import type { ProviderCounts } from "./providerCounts";
import styles from "./SettingsView.module.css";

export function ProviderCard({
  provider,
  counts,
  onOpen,
}: {
  provider: Provider;
  counts: ProviderCounts;
  onOpen: (provider: Provider) => void;
}) {
  const { t } = useTranslation();
  const { connected, attention } = counts;
  return (
    <button type="button" className={styles.providerCard} onClick={() => onOpen(provider)}>
      <span className={styles.providerHeader}>
        <ProviderIcon provider={provider} size={28} />
        <span className={styles.providerName}>{providerName(provider)}</span>
        <ChevronRight size={16} aria-hidden="true" className={styles.chevron} />
      </span>
      {connected > 0 || attention > 0 ? (
        <span className={styles.badges}>
          {connected > 0 ? (
            <Badge as="span" variant="success">
              {t("Providers.Connected", { count: connected })}
            </Badge>
          ) : null}
          {attention > 0 ? (
            <Badge as="span" variant="warning">
              {t("Providers.Attention", { count: attention })}
            </Badge>
          ) : null}
        </span>
      ) : null}
    </button>
  );
}
