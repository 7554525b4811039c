import type { NextConfig } from "next";

// The page is embedded into the executable as files, so it must build to a
// plain static export with no server behind it.
const nextConfig: NextConfig = {
  output: "export",
  images: { unoptimized: true },
};

export default nextConfig;
