// The catalog record of the deploy command.
#include "internal/cli/apps/deploy.h"

namespace orvanta::cli {

// Builds the help record that both the help screen and the value-flag scanning read.
// deployTakesValueFlag and firstDeployPositional treat a flag as taking a value exactly when its
// placeholder here is non-empty. Giving a switch a placeholder, or dropping one from a value flag,
// therefore changes which word becomes the project directory.
commandSpec deployCommandSpec() {
  commandSpec spec = makeCommandSpec(
      {"deploy"},
      "Upload a local app source directory and deploy it through the universal app pipeline.");
  // Prose for the help screen only. Editing it changes no behaviour, so keep it in step with what
  // the deploy code actually does.
  spec.Description =
      "Packages a source project, uploads it as an AppSource, creates an AppBuild, and can build "
      "locally before deploying a Cloudflare/OpenNext preview. With --wait, the default build "
      "mode is local so complete projects can be built on the developer or agent machine, then "
      "uploaded as a deployable artifact. Use --build remote to queue the managed Build Worker. "
      "If the project has kelbrin.json, stack bindings are provisioned from that manifest and "
      "runtime environment variables are injected automatically. Pass --app-id, or app_id in "
      "kelbrin.json, to update the existing app and keep the same public URL. Next.js projects "
      "should use the default Node runtime for OpenNext; Edge Runtime declarations are rejected "
      "with a build error.";
  // NoWordsPrintsTheHelpAndNoSummary checks that the help holds the opening "orvanta deploy <dir>
  // --name <app>", so keep that prefix.
  spec.Usage =
      "orvanta deploy <dir> --name <app> [--app-id app_id] [--framework nextjs] "
      "[--target cloudflare] [--build local|remote] [--full-stack] [--payment-price-credits n] "
      "[--wait] [--prod] [--json]";
  spec.ToolID = "app_deployments.deploy";
  spec.Category = "apps";
  // Each entry is flag, value placeholder and help text, where an empty placeholder marks a
  // switch. "--with-payment" is a switch. Its pairing with "--payment-price-credits" is checked
  // when the command runs and fails with "--with-payment requires --payment-price-credits".
  spec.Flags = {
      {"--name", "app", "Human-readable app name."},
      {"--app-id", "app_id",
       "Update an existing Kelbrin app so redeploy keeps the same app record and public URL."},
      {"--framework", "nextjs", "Framework detector override. v0 supports nextjs."},
      {"--target", "cloudflare", "Deployment target. v0 supports cloudflare."},
      {"--build", "local|remote",
       "Build locally before deploy or queue the managed Build Worker. Defaults to local with "
       "--wait, remote without --wait."},
      {"--full-stack", "",
       "Create database, Orvanta auth, runtime API key, and inject app secrets during "
       "deployment."},
      {"--with-database", "",
       "Create and bind a project database without enabling every full-stack default."},
      {"--database", "sqlite|postgres", "Database engine for --full-stack or --with-database."},
      {"--auth", "lazy|orvanta|required|none",
       "Orvanta auth mode. --full-stack defaults to lazy, so pages can show first and users log "
       "in via /__tarvel/login; required/orvanta gates every request."},
      {"--with-payment", "", "Enable app checkout; requires --payment-price-credits."},
      {"--payment-price-credits", "credits", "Enable Orvanta app checkout at this credit price."},
      {"--no-runtime-api", "", "Do not create an app-scoped Kelbrin runtime API key."},
      {"--wait", "", "Poll the build until it succeeds or fails, then deploy preview."},
      {"--prod", "", "Promote the preview deployment to production after successful deploy."},
      {"--json", "", "Print raw JSON."},
  };
  // Printed verbatim in the help. Every flag used here must appear in Flags above, or the example
  // would not parse as shown.
  spec.Examples = {
      "orvanta deploy . --wait",
      "orvanta deploy ./my-next-app --name my-next-app --full-stack --wait",
      "orvanta deploy ./my-next-app --app-id app_123 --full-stack --wait",
      "orvanta deploy ./my-next-app --name my-next-app --full-stack --wait --build local",
      "orvanta deploy ./my-next-app --name paid-app --full-stack --payment-price-credits 10 --wait",
      "orvanta deploy . --name dashboard --framework nextjs --target cloudflare --json",
  };
  return spec;
}

}  // namespace orvanta::cli
