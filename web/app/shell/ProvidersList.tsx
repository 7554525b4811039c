"use client";

import { ChevronRight } from "lucide-react";
import { useTranslation } from "react-i18next";
import type { DashboardState, Provider } from "../bridge/records";
import { PROVIDER_ORDER, providerName } from "../dashboard/connections";
import { BackButton } from "../ui/BackButton";
import { ProviderIcon } from "../ui/ProviderIcon";
import styles from "./ProvidersList.module.css";

// The providers part of the settings page: connected providers first, each
// leading to its accounts page.
export function ProvidersList({
  state,
  onOpen,
  onClose,
}: {
  state: DashboardState;
  onOpen: (provider: Provider) => void;
  onClose: () => void;
}) {
  const { t } = useTranslation();
  const count = (provider: Provider) => state.connections.filter((c) => c.provider === provider).length;
  const ordered = [
    ...PROVIDER_ORDER.filter((provider) => count(provider) > 0),
    ...PROVIDER_ORDER.filter((provider) => count(provider) === 0),
  ];
  return (
    <div className={styles.page}>
      <BackButton onClick={onClose}>{t("Settings.BackToDashboard")}</BackButton>
      <section className={styles.group}>
        <h2 className={styles.heading}>{t("Nav.Providers")}</h2>
        <div className={styles.grid}>
          {ordered.map((provider) => (
            <button key={provider} type="button" className={styles.card} onClick={() => onOpen(provider)}>
              <ProviderIcon provider={provider} size={28} />
              <span className={styles.text}>
                <span className={styles.name}>{providerName(provider)}</span>
                <span className={styles.count}>{t("Providers.Connected", { total: count(provider) })}</span>
              </span>
              <ChevronRight size={16} aria-hidden="true" />
            </button>
          ))}
        </div>
      </section>
    </div>
  );
}
