# shellcheck shell=bash
# USB MIDI gadgets through configfs on the dummy controller, in the guest.
# Source this file, then:
#   gadget_make ID PID [PRODUCT]  a gadget with one midi function, product id PID;
#                              no PRODUCT: no product string
#   gadget_bind ID UDC         plug it in (dummy_udc.0, dummy_udc.1, ...)
#   gadget_unbind ID           unbind it from its controller
#   gadget_remove ID           unbind and take it apart
#   udc_pull UDC / udc_plug UDC   drop / restore the controller's connection
#   wait_card NAME [SECONDS]   until /proc/asound/cards lists a card of that name

GADGETS=/sys/kernel/config/usb_gadget

gadget_make() { # id pid [product]
  local g=$GADGETS/$1
  mkdir "$g"
  # An open test vendor id; the product id tells the gadgets apart.
  echo 0x1209 >"$g/idVendor"
  echo "$2" >"$g/idProduct"
  echo 0x0100 >"$g/bcdDevice"
  mkdir "$g/strings/0x409"
  echo "Test" >"$g/strings/0x409/manufacturer"
  [ $# -ge 3 ] && printf '%s\n' "$3" >"$g/strings/0x409/product"
  mkdir "$g/configs/c.1"
  mkdir "$g/functions/midi.unit"
  # The gadget's side is where lumora-sim reads: a deep queue toward the host.
  echo 32 >"$g/functions/midi.unit/qlen"
  echo 512 >"$g/functions/midi.unit/buflen"
  ln -s "$g/functions/midi.unit" "$g/configs/c.1/"
}

gadget_bind() { # id udc
  echo "$2" >"$GADGETS/$1/UDC"
}

gadget_unbind() { # id
  echo "" >"$GADGETS/$1/UDC" 2>/dev/null || true
}

gadget_remove() { # id
  local g=$GADGETS/$1
  [ -d "$g" ] || return 0
  gadget_unbind "$1"
  rm -f "$g/configs/c.1/midi.unit"
  rmdir "$g/configs/c.1" "$g/functions/midi.unit" "$g/strings/0x409" "$g"
}

udc_pull() { # udc
  echo disconnect >"/sys/class/udc/$1/soft_connect"
}

udc_plug() { # udc
  echo connect >"/sys/class/udc/$1/soft_connect"
}

wait_card() { # name [seconds]
  local deadline=$((SECONDS + ${2:-20}))
  while [ "$SECONDS" -lt "$deadline" ]; do
    grep -q -- "- $1\$" /proc/asound/cards 2>/dev/null && return 0
    sleep 0.2
  done
  return 1
}
