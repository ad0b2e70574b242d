import { Dialog } from '../../components/Dialog';
import { updater, useUpdaterState } from './updater';
import { ReleaseNotes } from './ReleaseNotes';
import { TEXT } from './constants';
import type { UpdatePhase } from './updaterController';
import './updater.css';
import { desktopAPI } from '../../bridge/desktopApi';

const TITLES: Record<UpdatePhase, string> = {
  available: 'Update available',
  downloading: 'Downloading update',
  downloaded: 'Update ready to install',
  error: 'Update failed',
};

function openLink(url: string) {
  const open = desktopAPI.openExternal;
  if (typeof open === 'function') open(url).catch(() => {});
}

/** The update dialog through its phases. `onClose` tells the shell it was closed. */
export default function UpdateModal({ onClose }: { onClose?: () => void } = {}) {
  const { open, phase, info, progress, error } = useUpdaterState();
  const close = () => {
    updater.close();
    onClose?.();
  };
  if (!open) return null;

  const title = TITLES[phase];
  const version = info?.version;
  const notes = info?.notes ?? '';
  const bar = Math.min(100, Math.max(0, progress));

  const footer = (
    <>
      {phase === 'available' && (
        <>
          <button
            type="button"
            className="btn btn-secondary btn-md"
            aria-label={`Skip version ${version ?? ''} and do not show it again`}
            onClick={() => {
              updater.skipVersion();
              onClose?.();
            }}
          >
            Skip this version
          </button>
          <button
            type="button"
            className="btn btn-secondary btn-md"
            aria-label="Remind me about this update in 24 hours"
            onClick={() => {
              updater.remindLater();
              onClose?.();
            }}
          >
            Remind later
          </button>
          <button type="button" className="btn btn-primary btn-md" onClick={() => void updater.updateNow()}>
            Update now
          </button>
        </>
      )}
      {phase === 'downloading' && (
        <button type="button" className="btn btn-secondary btn-md" onClick={close}>
          Hide
        </button>
      )}
      {phase === 'downloaded' && (
        <>
          <button type="button" className="btn btn-secondary btn-md" onClick={close}>
            Later
          </button>
          <button type="button" className="btn btn-primary btn-md" onClick={() => void updater.restartNow()}>
            Restart now
          </button>
        </>
      )}
      {phase === 'error' && (
        <>
          <button type="button" className="btn btn-secondary btn-md" onClick={close}>
            Close
          </button>
          <button type="button" className="btn btn-primary btn-md" onClick={() => void updater.retry()}>
            Retry
          </button>
        </>
      )}
    </>
  );

  return (
    <Dialog
      open
      onClose={close}
      ariaLabel={title}
      title={<h2 className="update-title">{title}</h2>}
      closeLabel="Close update dialog"
      footer={footer}
    >
      {version && <p className="update-version">Version {version}</p>}
      {phase === 'downloading' && (
        <div className="update-progress">
          <div
            className="update-progress-track"
            role="progressbar"
            aria-label="Download progress"
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={Math.round(bar)}
          >
            <div className="update-progress-fill" style={{ width: `${bar}%` }} />
          </div>
          <p>{Math.round(progress)}% downloaded</p>
        </div>
      )}
      {phase === 'error' && (
        <p className="update-error" role="alert">
          {error || TEXT.downloadFailedFallback}
        </p>
      )}
      {notes.trim() !== '' && <ReleaseNotes markdown={notes} onOpenLink={openLink} />}
      <button type="button" className="btn btn-link" onClick={() => void updater.viewReleaseNotes()}>
        View release notes
      </button>
    </Dialog>
  );
}
