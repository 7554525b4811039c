import clsx from "clsx";
import type { ImgHTMLAttributes } from "react";
import type { Provider } from "../bridge/records";
import styles from "./ProviderIcon.module.css";

export type ProviderIconProps = Omit<ImgHTMLAttributes<HTMLImageElement>, "src"> & {
  provider: Provider | string;
  size?: number;
};

// A row stored by a newer version may name a provider this one has no image for.
const KNOWN: ReadonlySet<string> = new Set<Provider>(["claude", "codex", "gemini-cli", "copilot", "cursor"]);

export function ProviderIcon({ provider, size = 18, alt = "", className, style, ...props }: ProviderIconProps) {
  const rounded = { borderRadius: `${size * 0.225}px`, ...style };
  if (!KNOWN.has(provider))
    return (
      <span
        role={alt ? "img" : undefined}
        aria-label={alt || undefined}
        aria-hidden={alt ? undefined : true}
        className={clsx(styles.icon, styles.unknown, className)}
        style={{ width: size, height: size, ...rounded }}
      />
    );
  return (
    // eslint-disable-next-line @next/next/no-img-element
    <img
      {...props}
      src={`/providers/${provider}.png`}
      alt={alt}
      aria-hidden={alt ? undefined : true}
      width={size}
      height={size}
      decoding="async"
      draggable={false}
      data-brand={provider}
      className={clsx(styles.icon, className)}
      style={rounded}
    />
  );
}
