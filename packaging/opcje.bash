# Bash completion of the opcje command line: commands, their options, option
# names (from `opcje describe --nazwy`) and folders.
_opcje() {
  local cur prev words cword
  _init_completion 2>/dev/null || {
    cur=${COMP_WORDS[COMP_CWORD]}
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
  }
  local commands="sample show get set unset describe do-sql z-sql historia klucz"
  if ((cword == 1)); then
    COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
    return
  fi
  local command=${words[1]}
  if [[ $cur == -* ]]; then
    local options="--help --"
    case $command in
      show) options+=" --json --rok" ;;
      set | unset | klucz) options+=" --czekaj" ;;
      historia) options+=" --od --do --json" ;;
      z-sql) options+=" --zastąp --zastap" ;;
    esac
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
    return
  fi
  # The argument's place among the command's arguments.
  local place=0 i
  for ((i = 2; i < cword; i++)); do
    [[ ${words[i]} == -* ]] || place=$((place + 1))
  done
  case $command in
    get | set | unset)
      if ((place == 1)); then
        COMPREPLY=($(compgen -W "$(opcje describe --nazwy 2>/dev/null)" -- "$cur"))
        return
      fi
      ;;
    describe)
      COMPREPLY=($(compgen -W "$(opcje describe --nazwy 2>/dev/null)" -- "$cur"))
      return
      ;;
    do-sql | z-sql)
      if ((place == 1)); then
        COMPREPLY=($(compgen -W "sqlite postgresql" -- "$cur"))
        return
      fi
      ;;
  esac
  COMPREPLY=($(compgen -d -- "$cur"))
}
complete -F _opcje opcje
