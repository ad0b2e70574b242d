import { FilePlus2, Download } from 'lucide-react';
import { KeyHint } from '../components/KeyHint';
import { shortcutKeys, isMacPlatform, type ShortcutId } from '../features/shortcuts';
import { newRequestInNewTab, openImport } from './actions';

const LISTED: { label: string; id: ShortcutId }[] = [
  { label: 'Send request', id: 'sendRequest' },
  { label: 'Save request', id: 'saveRequest' },
  { label: 'Environments', id: 'environments' },
  { label: 'Toggle console', id: 'toggleConsole' },
  { label: 'Settings', id: 'settings' },
  { label: 'Import collection', id: 'import' },
];

/** What the main area shows with no request tab open. */
export function StartPage() {
  const mac = isMacPlatform();
  return (
    <section className="start-page" aria-label="Start">
      <h1 className="start-title">Ready to curl.</h1>
      <p className="start-lead">Open a request from the sidebar, or start fresh with a new one.</p>
      {/* Each card is one button named by its title; the line under the title describes it and is
          not part of the name, and a click anywhere on the card presses the button. */}
      <div className="start-actions">
        <div className="start-card">
          <FilePlus2 size={20} aria-hidden="true" />
          <button type="button" className="start-card-button" aria-describedby="start-new-text" onClick={newRequestInNewTab}>
            New Request
          </button>
          <span className="start-card-text" id="start-new-text">
            Start from scratch
          </span>
        </div>
        <div className="start-card">
          <Download size={20} aria-hidden="true" />
          <button type="button" className="start-card-button" aria-describedby="start-import-text" onClick={openImport}>
            Import
          </button>
          <span className="start-card-text" id="start-import-text">
            Import a cURL or Postman collection
          </span>
        </div>
      </div>
      <div className="start-shortcuts">
        <h2 className="start-shortcuts-title">Keyboard shortcuts</h2>
        <dl>
          {LISTED.map((s) => (
            <div key={s.id} className="start-shortcut">
              <dt>{s.label}</dt>
              <dd>
                <KeyHint keys={shortcutKeys(s.id, mac)} />
              </dd>
            </div>
          ))}
        </dl>
      </div>
    </section>
  );
}
