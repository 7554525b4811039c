import clsx from "clsx";
import type { ComponentProps, ComponentType } from "react";

type ClassNameAsText<P> = Omit<P, "className"> & { className?: string };

// A kit part: the primitive with its own class first and the caller's after,
// a few defaults, and every other prop passed through.
// eslint-disable-next-line @typescript-eslint/no-explicit-any
export function styled<C extends ComponentType<any>>(
  Component: C,
  ownClassName?: string,
  defaults?: Partial<ComponentProps<C>>,
) {
  function Styled({ className, ...props }: ClassNameAsText<ComponentProps<C>>) {
    const Primitive = Component as ComponentType<Record<string, unknown>>;
    return <Primitive {...defaults} {...props} className={clsx(ownClassName, className)} />;
  }
  Styled.displayName = `Styled(${Component.displayName ?? Component.name ?? "Part"})`;
  return Styled;
}
