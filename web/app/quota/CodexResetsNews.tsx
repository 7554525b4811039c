"use client";

import clsx from "clsx";
import { ExternalLink, Newspaper, X } from "lucide-react";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { openExternalUrl } from "../bridge/commands";
import type { CodexResetsStatus } from "../bridge/records";
import { readStored, STORAGE_KEYS, writeStored } from "../storage/localStore";
import { Button } from "../ui/Button";
import { Callout } from "../ui/Callout";
import { TooltipLabel } from "../ui/TooltipLabel";
import styles from "./CodexResetsNews.module.css";
import { dismissedBefore, newsText, pickResetNews, resetsStatus } from "./resetNews";

const TICK_MS = 60_000;

export function CodexResetsNews({ className }: { className?: string }) {
  const { t, i18n } = useTranslation();
  const [status, setStatus] = useState<CodexResetsStatus | undefined>();
  const [dismissedAt] = useState(() => dismissedBefore(readStored(STORAGE_KEYS.newsDismissedAt)));
  const [hidden, setHidden] = useState(false);
  const [now, setNow] = useState(() => Date.now());

  useEffect(() => {
    let alive = true;
    void resetsStatus().then((found) => {
      if (alive && found) setStatus(found);
    });
    return () => {
      alive = false;
    };
  }, []);

  // The clock moves the news only while there is news: without it the page sleeps.
  useEffect(() => {
    if (!status || hidden) return;
    const timer = window.setInterval(() => setNow(Date.now()), TICK_MS);
    return () => window.clearInterval(timer);
  }, [status, hidden]);

  const item = status ? pickResetNews(status, now) : undefined;
  if (hidden || !item || !(item.at > dismissedAt)) return null;

  const dismiss = () => {
    writeStored(STORAGE_KEYS.newsDismissedAt, item.time);
    setHidden(true);
  };
  const source = item.sourceUrl;

  return (
    <Callout
      variant="warning"
      className={clsx(styles.banner, className)}
      icon={<Newspaper size={14} aria-hidden="true" />}
    >
      <div className={styles.row}>
        <span className={styles.text}>{newsText(t, item, now, i18n.language)}</span>
        {source ? (
          <TooltipLabel label={t("Quota.News.Open")}>
            <Button
              variant="icon-naked"
              size="sm"
              className={styles.action}
              aria-label={t("Quota.News.Open")}
              onClick={() => void openExternalUrl(source).catch((error: unknown) => console.error(error))}
            >
              <ExternalLink size={13} aria-hidden="true" />
            </Button>
          </TooltipLabel>
        ) : null}
        <TooltipLabel label={t("Quota.News.Dismiss")}>
          <Button variant="icon-naked" size="sm" className={styles.action} aria-label={t("Quota.News.Dismiss")} onClick={dismiss}>
            <X size={13} aria-hidden="true" />
          </Button>
        </TooltipLabel>
      </div>
    </Callout>
  );
}
