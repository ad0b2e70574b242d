import { useSyncExternalStore } from 'react';
import { ExternalLink } from 'lucide-react';
import { getAppliedTheme, subscribeAppliedTheme } from '../../../styles/themes/appliedTheme';
import { isLightTheme } from '../../../styles/themes/catalog';
import { insideApplication } from '../../../bridge/ipc';
import { Button } from '../../../components/Button';
import { desktopAPI } from '../../../bridge/desktopApi';

export const APP_VERSION = '1.1.8';
const env = import.meta.env as Record<string, string | undefined>;
/** Set at build time; the same variable the shell's About dialog reads. */
export const DEFAULT_WEBSITE_URL = env.VITE_TOLVEK_WEBSITE_URL || 'https://tolvek.app/';

const LOGO_LIGHT = './icons/128x128.png';
const LOGO_DARK = './icons/128x128.png';

export function AboutSection({ websiteUrl = DEFAULT_WEBSITE_URL }: { websiteUrl?: string }) {
  // The theme in effect: the dark logo for a dark theme, or in system mode while the system is dark.
  const applied = useSyncExternalStore(subscribeAppliedTheme, getAppliedTheme, getAppliedTheme);
  const dark = !isLightTheme(applied ?? 'dark');
  const open = () => {
    if (!insideApplication()) return;
    desktopAPI.openExternal(websiteUrl).catch(() => {});
  };
  return (
    <div className="settings-about">
      <img className="settings-about-logo" src={dark ? LOGO_DARK : LOGO_LIGHT} alt="Tolvek" width={96} height={96} />
      <p className="settings-about-text">
        Tolvek is a fast, local-first, no-nonsense API client for macOS and Windows. No cloud account required. Just a
        powerful desktop tool for building and testing your APIs.
      </p>
      <p className="settings-about-version">Version {APP_VERSION}</p>
      <Button icon={<ExternalLink size={13} />} onClick={open}>
        Website &amp; support
      </Button>
    </div>
  );
}
