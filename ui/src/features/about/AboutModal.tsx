import { Dialog } from '../../components/Dialog';
import { Button } from '../../components/Button';
import { insideApplication } from '../../bridge/ipc';
import { desktopAPI } from '../../bridge/desktopApi';

export const APP_VERSION = '1.1.8';

// The product, its version and its website.
export default function AboutModal({ onClose, websiteUrl }: { onClose: () => void; websiteUrl: string }) {
  const openSite = () => {
    if (!insideApplication()) return;
    desktopAPI.openExternal(websiteUrl).catch(() => {});
  };
  return (
    <Dialog open onClose={onClose} ariaLabel="About Tolvek" closeLabel="Close about modal" width={380} className="about-dialog">
      <div className="about">
        <img className="about-icon" src="./icons/128x128.png" alt="Tolvek icon" width={72} height={72} />
        <div className="about-name">Tolvek</div>
        <p className="about-text">Tolvek is a fast, local-first, no-nonsense API client for macOS and Windows.</p>
        <p className="about-version">Version {APP_VERSION}</p>
        <Button variant="secondary" onClick={openSite}>
          Website &amp; support
        </Button>
      </div>
    </Dialog>
  );
}
