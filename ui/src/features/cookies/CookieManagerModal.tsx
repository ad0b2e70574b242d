import { closeModal, useAppDispatch } from '../../store';

// Placeholder until the cookie manager is built.
export default function CookieManagerModal() {
  const dispatch = useAppDispatch();
  return (
    <div role="dialog" aria-label="Manage Cookies" aria-modal="true" className="placeholder">
      The cookie manager is not built yet.
      <button type="button" onClick={() => dispatch(closeModal('cookies'))}>
        Close
      </button>
    </div>
  );
}
