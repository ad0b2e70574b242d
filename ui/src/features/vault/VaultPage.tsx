import { EmptyState } from '../../components/EmptyState';
import { Button } from '../../components/Button';

// Placeholder until the vault page is built.
export default function VaultPage({ onClose }: { onClose: () => void }) {
  return (
    <section className="page-placeholder" role="region" aria-label="Vault">
      <EmptyState title="Vault" actions={<Button onClick={onClose}>Close</Button>}>
        The vault is not built yet.
      </EmptyState>
    </section>
  );
}
