import { closeModal, useAppDispatch } from '../../store';

// Placeholder until the settings dialog is built.
export default function SettingsModal() {
  const dispatch = useAppDispatch();
  return (
    <div role="dialog" aria-label="Settings" aria-modal="true" className="placeholder">
      The settings dialog is not built yet.
      <button type="button" onClick={() => dispatch(closeModal('settings'))}>
        Close
      </button>
    </div>
  );
}
