import clsx from "clsx";
import type { ImgHTMLAttributes } from "react";
import type { Provider } from "../bridge/records";
import styles from "./ProviderIcon.module.css";

export type ProviderIconProps = Omit<ImgHTMLAttributes<HTMLImageElement>, "src"> & {
  provider: Provider | string;
  size?: number;
};

export function ProviderIcon({ provider, size = 18, alt = "", className, style, ...props }: ProviderIconProps) {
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
      style={{ borderRadius: `${size * 0.225}px`, ...style }}
    />
  );
}
