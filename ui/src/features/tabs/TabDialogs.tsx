import { memo, useEffect, useState } from 'react';
import { Info } from 'lucide-react';
import { useAppDispatch, useAppSelector } from '../../store/hooks';
import { setAlwaysDiscardUnsavedOnClose } from '../../store/slices/settingsSlice';
import { closeTab } from '../../store/slices/tabsSlice';
import { setShell, useShell } from '../../store/shell';
import { Dialog } from '../../components/Dialog';
import { Button } from '../../components/Button';
import { Tooltip } from '../../components/Tooltip';
import { LocationDialog } from './LocationDialog';
import { saveTab, saveTabAt, setSaveDialog, useSaveDialog } from './saveFlow';

/**
 * The unsaved-changes dialog and the "Save Request" dialog; mounted once with the tab bar. While closed
 * each listens to its opening signal alone, never to the store, so sends and edits pass them by.
 */
export const TabDialogs = memo(function TabDialogs() {
  const confirming = useShell((s) => s.tabToConfirm);
  const saving = useSaveDialog();
  return (
    <>
      {confirming && <UnsavedChangesDialog tabId={confirming} />}
      {saving && <SaveRequestDialog pending={saving} />}
    </>
  );
});

function UnsavedChangesDialog({ tabId }: { tabId: string }) {
  const dispatch = useAppDispatch();
  const tab = useAppSelector((s) => s.tabs.tabsById[tabId]);
  const alwaysDiscard = useAppSelector((s) => s.settings.alwaysDiscardUnsavedOnClose);
  // A tab closed some other way ends the question.
  useEffect(() => {
    if (tabId && !tab) setShell({ tabToConfirm: null });
  }, [tabId, tab]);
  if (!tabId || !tab) return null;
  const done = () => setShell({ tabToConfirm: null });
  return (
    <Dialog open onClose={done} ariaLabel="Save changes?" title="Save changes?" width={440}>
      <p className="unsaved-text">{tab.name} has unsaved changes. Save these changes to avoid losing your work.</p>
      <div className="unsaved-discard">
        <label className="checkbox-label">
          <input type="checkbox" checked={alwaysDiscard} onChange={(e) => dispatch(setAlwaysDiscardUnsavedOnClose(e.target.checked))} />
          Always discard unsaved changes when closing a tab
        </label>
        <Tooltip text="You'll no longer be prompted to save changes when closing a tab. You can change this anytime from your Settings.">
          <span className="info-icon" tabIndex={0} aria-label="About this setting" role="img">
            <Info size={14} aria-hidden="true" />
          </span>
        </Tooltip>
      </div>
      <div className="dialog-actions">
        <Button
          variant="ghost"
          onClick={() => {
            done();
            dispatch(closeTab(tabId));
          }}
        >
          Don't Save
        </Button>
        <Button variant="secondary" onClick={done}>
          Cancel
        </Button>
        <Button
          variant="primary"
          data-autofocus
          onClick={() => {
            done();
            saveTab(tabId, { closeAfter: true });
          }}
        >
          Save
        </Button>
      </div>
    </Dialog>
  );
}

function SaveRequestDialog({ pending }: { pending: NonNullable<ReturnType<typeof useSaveDialog>> }) {
  const tab = useAppSelector((s) => s.tabs.tabsById[pending.tabId]);
  const [name, setName] = useState('');
  const tabId = pending?.tabId;
  useEffect(() => {
    if (!tabId) return;
    const current = tab?.request.name ?? '';
    setName(current === 'New Request' ? '' : current);
    // Only when the dialog opens for a tab.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [tabId]);
  useEffect(() => {
    if (pending && !tab) setSaveDialog(null);
  }, [pending, tab]);
  if (!pending || !tab) return null;
  return (
    <LocationDialog
      open
      title="Save Request"
      targetLabel="Save to"
      submitLabel="Save"
      showRequests
      allowCreate
      above={
        <div className="save-request-name">
          <label htmlFor="save-request-name" className="field-label">
            Request name
          </label>
          <input
            id="save-request-name"
            className="text-input"
            data-autofocus
            autoFocus
            value={name}
            placeholder={tab.request.name}
            onChange={(e) => setName(e.target.value)}
          />
        </div>
      }
      onSubmit={(place) => saveTabAt(pending.tabId, place, name)}
      onClose={() => setSaveDialog(null)}
    />
  );
}
